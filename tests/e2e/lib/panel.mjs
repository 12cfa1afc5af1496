// What the panel and section tests share: the stored record, keyboard focus
// on the panel window, typing and pressing keys, screenshots, and a record of
// the command calls the page makes.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { sleep, waitFor } from './program.mjs';
import { findWindow, run, visibleWindow } from './x11.mjs';
import { saveWindowShot } from './screen.mjs';

export const STORE_DIR = 'io.orvanta.app';

/** Writes orvanta.json before the program starts. */
export function seedRecord(dataHome, appData) {
  const dir = path.join(dataHome, STORE_DIR);
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'orvanta.json'), JSON.stringify({ appData }, null, 2));
}

/** The stored record, or null while the file does not exist. */
export function storedRecord(program) {
  try {
    return JSON.parse(fs.readFileSync(path.join(program.dataDir, 'orvanta.json'), 'utf8')).appData ?? null;
  } catch {
    return null;
  }
}

/** Waits until the stored record passes `check` (the save comes 800 ms after a change). */
export function waitForRecord(program, check, what) {
  return waitFor(
    () => {
      const record = storedRecord(program);
      return record && check(record) ? record : null;
    },
    { what: `orvanta.json: ${what}` },
  );
}

/** Gives the panel window the X keyboard focus, so xdotool keys reach its page. */
export async function focusPanel(program) {
  const main = await waitFor(() => findWindow('Orvanta'), { what: 'the panel window' });
  await program.invoke('plugin:window|set_focus');
  // xdotool complains on stderr about a property openbox does not set; the
  // activation itself works.
  execFileSync('xdotool', ['windowactivate', '--sync', main.id], { stdio: 'ignore' });
  await waitFor(async () => await program.session.execute('return document.hasFocus()'), { what: 'page focus' });
}

/** Presses keys with XTest into the focused window (xdotool key syntax). */
export function press(combo) {
  run('xdotool', ['key', '--clearmodifiers', combo]);
}

/** Types text with XTest into the focused window. */
export function typeText(text) {
  run('xdotool', ['type', '--delay', '20', text]);
}

/** Elements (WebDriver ids) for a CSS selector, waiting until `count` (default ≥ 1) are there. */
export async function waitForElements(program, css, count = null) {
  return waitFor(
    async () => {
      const found = await program.session.findAll(css);
      if (count === null ? found.length > 0 : found.length === count) return found;
      return null;
    },
    { what: `${count ?? 'some'} × ${css}` },
  );
}

export async function click(program, css) {
  const [element] = await waitForElements(program, css);
  await program.session.click(element);
  return element;
}

/** Text content of every element matching `css`, in document order. */
export function texts(program, css) {
  return program.session.execute(
    'return Array.from(document.querySelectorAll(arguments[0]), (e) => e.textContent);',
    [css],
  );
}

/** Starts writing down every text that elements matching `css` show, as the
 *  page changes (a MutationObserver), so a message that stays only briefly is
 *  seen however slow the polling is. */
export function recordTexts(program, css) {
  return program.session.execute(
    `const css = arguments[0];
     window.__shown = window.__shown || {};
     if (!window.__shown[css]) {
       const seen = (window.__shown[css] = []);
       const note = () => document.querySelectorAll(css).forEach((e) => {
         if (e.textContent && seen[seen.length - 1] !== e.textContent) seen.push(e.textContent);
       });
       new MutationObserver(note).observe(document.documentElement, { subtree: true, childList: true, characterData: true });
       note();
     }`,
    [css],
  );
}

/** Waits until an element matching `css` has shown `expected` since `recordTexts`. */
export async function waitForShown(program, css, expected) {
  const shown = () => program.session.execute('return (window.__shown || {})[arguments[0]] || [];', [css]);
  try {
    await waitFor(async () => (await shown()).includes(expected), { what: `${css} showing ${JSON.stringify(expected)}` });
  } catch (error) {
    error.message += ` (shown: ${JSON.stringify(await shown().catch(() => null))})`;
    throw error;
  }
}

export async function waitForText(program, css, expected) {
  const matches = (t) => (expected instanceof RegExp ? expected.test(t) : t === expected);
  return waitFor(async () => (await texts(program, css)).find(matches), {
    what: `${css} reading ${expected}`,
  });
}

/** Puts the focus in an element through the page (no X focus change). */
export function focusElement(program, css) {
  return program.session.execute('document.querySelector(arguments[0]).focus();', [css]);
}

/** Removes the focus from any text field, so page-wide keys act. */
export function blurAll(program) {
  return program.session.execute('document.activeElement && document.activeElement.blur();');
}

/** Starts recording the command calls of the current page (window.__calls). */
export function recordCalls(program) {
  return program.session.execute(`
    if (!window.__calls) {
      window.__calls = [];
      const fetch = window.fetch.bind(window);
      window.fetch = (url, init) => {
        const text = String(url);
        if (text.startsWith('orvanta://ipc/')) {
          let args = null;
          try { args = JSON.parse(init && init.body); } catch {}
          window.__calls.push({ name: decodeURIComponent(text.slice('orvanta://ipc/'.length)), args });
        }
        return fetch(url, init);
      };
    }
    window.__calls.length = 0;`);
}

/** The command calls recorded so far, optionally only those of one name. */
export async function recordedCalls(program, name) {
  const calls = await program.session.execute('return window.__calls || [];');
  return name ? calls.filter((c) => c.name === name) : calls;
}

/** The screen point at a fraction of an element's box (its centre by default),
 *  scrolled into view first; the page's pixels are the screen's (ratio 1). */
export async function screenPoint(program, css, fx = 0.5, fy = 0.5) {
  const [left, top, width, height] = await program.session.execute(
    `const e = document.querySelector(arguments[0]);
     e.scrollIntoView({ block: 'nearest' });
     const r = e.getBoundingClientRect();
     return [r.left, r.top, r.width, r.height];`,
    [css],
  );
  const panel = findWindow('Orvanta');
  return { x: Math.round(panel.x + left + width * fx), y: Math.round(panel.y + top + height * fy) };
}

function pointer() {
  const out = run('xdotool', ['getmouselocation', '--shell']);
  return { x: Number(out.match(/X=(-?\d+)/)[1]), y: Number(out.match(/Y=(-?\d+)/)[1]) };
}

/** Moves the real pointer there and waits until it is. */
export async function moveTo({ x, y }) {
  run('xdotool', ['mousemove', String(x), String(y)]);
  await waitFor(() => {
    const p = pointer();
    return p.x === x && p.y === y;
  }, { what: `the pointer at ${x},${y}` });
}

/** Moves the pointer in steps, one motion event each, as a hand does (each
 *  step once the pointer is at the one before). */
export async function glide(from, to, steps = 12) {
  for (let i = 1; i <= steps; i++) {
    await moveTo({ x: Math.round(from.x + ((to.x - from.x) * i) / steps), y: Math.round(from.y + ((to.y - from.y) * i) / steps) });
  }
}

let lastClick = 0;

/** Clicks with the real pointer on an element: button 1 (left) or 3 (right), `count` times. */
export async function pointerClick(program, css, { button = 1, count = 1 } = {}) {
  await moveTo(await screenPoint(program, css));
  run('xdotool', ['click', '--repeat', String(count), '--delay', '60', String(button)]);
  lastClick = Date.now();
}

/** Milliseconds since the last `pointerClick`. */
export const sinceLastClick = () => Date.now() - lastClick;

/** Waits until no CSS transition of the page is running. */
export function transitionsSettled(program) {
  return waitFor(
    () =>
      program.session.execute(
        "return document.getAnimations().every((a) => a.constructor.name !== 'CSSTransition' || a.playState !== 'running');",
      ),
    { what: 'the page transitions to end' },
  );
}

/** Saves what the X screen shows of the panel as {SHOT_DIR}/{name}.ppm; answers the file and the image. */
export const screenshot = (program, name) => saveWindowShot(program, 'Orvanta', name);

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

export function isPng(bytes) {
  return Buffer.from(bytes).subarray(0, 8).equals(PNG_SIGNATURE);
}

function crc32(bytes) {
  let c = ~0;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; k++) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
  }
  return ~c >>> 0;
}

/** A small RGB PNG whose pixel (x, y) is colour(x, y) = [r, g, b]. */
export function makePng(width, height, colour) {
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++) raw.set(colour(x, y), y * (width * 3 + 1) + 1 + x * 3);
  return pngOfRows(width, height, raw);
}

/** An RGB PNG of `raw`: each row a filter byte, then its pixels' bytes. */
export function pngOfRows(width, height, raw, level = zlib.constants.Z_DEFAULT_COMPRESSION) {
  const chunk = (type, data) => {
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    out.write(type, 4, 'latin1');
    data.copy(out, 8);
    out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([PNG_SIGNATURE, chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(raw, { level })), chunk('IEND', Buffer.alloc(0))]);
}

/** The clipboard's image/png bytes, or null when it offers none. */
export function clipboardPng() {
  try {
    return execFileSync('xclip', ['-selection', 'clipboard', '-t', 'image/png', '-o'], {
      maxBuffer: 64 << 20,
      stdio: ['ignore', 'pipe', 'ignore'],
    });
  } catch {
    return null;
  }
}

/** Makes xclip own the clipboard with `file` as `type` until the returned
 *  process is killed or another client takes the clipboard. */
export async function offerClipboard(file, type = 'text/plain') {
  const xclip = spawn('xclip', ['-quiet', '-selection', 'clipboard', '-t', type, '-i', file], { stdio: 'ignore' });
  const expected = fs.readFileSync(file);
  await waitFor(
    () => {
      try {
        const out = execFileSync('xclip', ['-selection', 'clipboard', '-t', type, '-o'], {
          maxBuffer: 64 << 20,
          stdio: ['ignore', 'pipe', 'ignore'],
        });
        return out.equals(expected);
      } catch {
        return false;
      }
    },
    { what: 'xclip to own the clipboard' },
  );
  return xclip;
}

export { sleep, visibleWindow };
