// A scroll capture made as a user makes it: the scroll hotkey, a real pointer
// drag over the frozen screen, then the wait until the editor shows the
// stitched result; and the row-by-row comparison of that result with a
// target's ground truth.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { sleep, waitFor } from './program.mjs';
import { decodePng } from './images.mjs';
import { findWindow, pressKeys } from './x11.mjs';

const xdo = (...args) => execFileSync('xdotool', args.map(String), { encoding: 'utf8' });

async function dragScreen(from, to, steps = 12) {
  xdo('mousemove', from[0], from[1]);
  await sleep(60);
  xdo('mousedown', 1);
  for (let i = 1; i <= steps; i++) {
    xdo('mousemove', Math.round(from[0] + ((to[0] - from[0]) * i) / steps), Math.round(from[1] + ((to[1] - from[1]) * i) / steps));
    await sleep(15);
  }
  await sleep(60);
  xdo('mouseup', 1);
}

const captureShown = () => findWindow('Orvanta Capture')?.mapped === true;
const inPage = (program, css) => program.session.execute('return !!document.querySelector(arguments[0]);', [css]);

/**
 * Presses the scroll hotkey, drags `region` (screen pixels) and waits for the
 * editor. Answers the result image, the program's log of this capture,
 * whether the editor window had the keyboard, any line shown over the editor
 * and the seconds from the end of the drag to the stitched image; the editor is closed with a
 * real Escape afterwards (which only reaches it when it has the keyboard).
 */
export async function scrollCaptureAsUser(program, region, { hotkey = 'shift+F2', timeout = 180000 } = {}) {
  const start = program.log().length;
  const since = () => program.log().slice(start);
  pressKeys(hotkey);
  await waitFor(captureShown, { what: 'the capture window' });
  await program.use('capture');
  await waitFor(() => inPage(program, '[data-part="region-selector"]'), { what: 'the region selector' });
  await sleep(250);
  await dragScreen([region.x, region.y], [region.x + region.w, region.y + region.h]);
  const started = Date.now();
  await waitFor(() => since().includes('[scroll/stitch] done:'), { timeout, interval: 50, what: 'the end of the scroll capture' });
  const seconds = (Date.now() - started) / 1000;
  await waitFor(() => captureShown() && inPage(program, '[data-part="annotation-editor"]'), { timeout: 30000, what: 'the editor' });
  const capture = findWindow('Orvanta Capture');
  const focused = await waitFor(() => {
    const active = Number(xdo('getactivewindow').trim());
    return active === Number(capture.id) ? true : null;
  }, { timeout: 10000, what: 'the editor to have the keyboard' }).catch(() => false);
  const answer = await program.invoke('get_capture_bytes');
  assert.equal(answer.kind, 'bytes', JSON.stringify(answer).slice(0, 200));
  const image = decodePng(Buffer.from(answer.base64, 'base64'));
  const notice = await program.session.execute('const n = document.querySelector(\'[role="note"]\'); return n && n.textContent;');
  xdo('key', 'Escape');
  await waitFor(() => !captureShown(), { what: 'Escape to close the editor' });
  return { image, log: since(), focused, notice, seconds };
}

/**
 * Compares a stitched capture of `region` with the target's ground truth,
 * row by row: its first row is the truth row at the region's top, and it
 * ends where the target's content ends.
 */
export function assertRowExact(result, target, region) {
  const left = region.x - target.origin.x;
  const top = region.y - target.origin.y;
  const wantHeight = target.page - target.view + region.h;
  assert.equal(result.width, region.w, 'width');
  const bad = [];
  for (let y = 0; y < result.height && bad.length < 20; y++) {
    const [image, row] = target.truth(top + y);
    for (let x = 0; x < region.w; x++) {
      const ia = (y * result.width + x) * 4, ib = (row * image.width + left + x) * 4;
      if (result.pixels[ia] !== image.pixels[ib] || result.pixels[ia + 1] !== image.pixels[ib + 1] || result.pixels[ia + 2] !== image.pixels[ib + 2]) {
        bad.push(`row ${y} (truth ${top + y}) column ${x}`);
        break;
      }
    }
  }
  assert.deepEqual(bad, [], 'rows that differ from the ground truth');
  assert.equal(result.height, wantHeight, 'height: no row missing or twice');
}

/** The rectangle of the result where it differs from the truth, or null. */
export function differingBox(result, target, region) {
  const left = region.x - target.origin.x;
  const top = region.y - target.origin.y;
  let box = null;
  for (let y = 0; y < result.height; y++) {
    const [image, row] = target.truth(top + y);
    if (row >= image.height) continue;
    for (let x = 0; x < region.w; x++) {
      const ia = (y * result.width + x) * 4, ib = (row * image.width + left + x) * 4;
      if (result.pixels[ia] === image.pixels[ib] && result.pixels[ia + 1] === image.pixels[ib + 1] && result.pixels[ia + 2] === image.pixels[ib + 2]) continue;
      box = box ?? { x0: x, y0: y, x1: x, y1: y };
      box.x0 = Math.min(box.x0, x), box.y0 = Math.min(box.y0, y), box.x1 = Math.max(box.x1, x), box.y1 = Math.max(box.y1, y);
    }
  }
  return box;
}
