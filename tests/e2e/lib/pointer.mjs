// The real pointer and keyboard on a page of the program, through XTest, as a
// hand uses them: every pointer step waits until the page has seen the one
// before (nothing is coalesced away or lost to a page that is not ready yet),
// and a key waits for the window's and the page's focus.
import { execFileSync } from 'node:child_process';
import { waitFor } from './program.mjs';
import { findWindow, focusedWindow } from './x11.mjs';

export function xdo(...args) {
  execFileSync('xdotool', args.map(String));
}

// Mouse and key events the current page has seen (window.__input), numbered.
// (The web view adds motion events of its own after a layout, so a step looks
// for its event among all that came since, not only at the last one.)
const TRACK_SCRIPT = `
if (!window.__input) {
  const seen = (window.__input = { count: 0, mouse: [], keys: [] });
  for (const type of ['mousemove', 'mousedown', 'mouseup'])
    window.addEventListener(type, (e) => {
      seen.mouse.push({ n: ++seen.count, type, x: e.screenX, y: e.screenY });
      if (seen.mouse.length > 100) seen.mouse.shift();
    }, true);
  window.addEventListener('keydown', (e) => seen.keys.push(e.key), true);
}
return window.__input.count;`;

const seenInput = (program) => program.session.execute('return window.__input;');

export function pointer() {
  const out = execFileSync('xdotool', ['getmouselocation', '--shell'], { encoding: 'utf8' });
  return { x: Number(out.match(/X=(-?\d+)/)[1]), y: Number(out.match(/Y=(-?\d+)/)[1]) };
}

/** Does `act` and waits until the current page has seen a `type` event at x, y (screen pixels). */
export async function pageSees(program, type, x, y, act) {
  const before = await program.session.execute(TRACK_SCRIPT);
  act();
  await waitFor(
    async () => {
      const since = (await seenInput(program)).mouse.filter((e) => e.n > before);
      if (since.some((e) => e.type === type && e.x === x && e.y === y)) return true;
      throw new Error(`seen since: ${JSON.stringify(since.slice(-3))}`);
    },
    { what: `the page to see ${type} at ${x},${y}` },
  );
}

/** Moves the pointer to x, y (whole pixels) and waits until the page has the motion. */
export async function pointTo(program, x, y) {
  x = Math.round(x);
  y = Math.round(y);
  const { x: px, y: py } = pointer();
  // A move to where the pointer already is sends nothing: step aside first.
  if (px === x && py === y) await pageSees(program, 'mousemove', x + 1, y, () => xdo('mousemove', x + 1, y));
  await pageSees(program, 'mousemove', x, y, () => xdo('mousemove', x, y));
  return [x, y];
}

/** A press at `from`, a drag in `steps` even steps to `to` and a release (screen pixels); `beforeRelease`
 *  runs with the button still down. On a page of a window at `scale` (device pixels per CSS pixel) every
 *  point is put on a whole CSS pixel. */
export async function dragScreen(program, from, to, { steps = 10, scale = 1, beforeRelease = async () => {} } = {}) {
  const page = (v) => Math.round(v / scale);
  const at = async (x, y) => {
    await pageSees(program, 'mousemove', page(x), page(y), () => xdo('mousemove', page(x) * scale, page(y) * scale));
    return [page(x), page(y)];
  };
  const step = (i) => [from[0] + ((to[0] - from[0]) * i) / steps, from[1] + ((to[1] - from[1]) * i) / steps];
  const { x: px, y: py } = pointer();
  if (page(from[0]) * scale === px && page(from[1]) * scale === py) xdo('mousemove', px + 2 * scale, py + 2 * scale);
  let [x, y] = await at(...from);
  await pageSees(program, 'mousedown', x, y, () => xdo('mousedown', 1));
  for (let i = 1; i <= steps; i++) [x, y] = await at(...step(i));
  await beforeRelease();
  await pageSees(program, 'mouseup', x, y, () => xdo('mouseup', 1));
}

/** Presses keys in the program's window titled `title` once it has the keyboard focus (the server's and its
 *  page's): down, and up once the page has seen the key. */
export async function pageKey(program, title, combo, key = combo) {
  await waitFor(() => focusedWindow() === findWindow(title)?.id, { what: `"${title}" to have the keyboard focus` });
  await waitFor(() => program.session.execute('return document.hasFocus()'), { what: 'the page to have the focus' });
  await program.session.execute(TRACK_SCRIPT);
  const before = (await seenInput(program)).keys.length;
  xdo('keydown', combo);
  try {
    await waitFor(async () => (await seenInput(program)).keys.slice(before).includes(key), { what: `the page to see ${key}` });
  } finally {
    xdo('keyup', combo);
  }
}
