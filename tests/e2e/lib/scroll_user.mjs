// A scroll capture made as a user makes it: the scroll hotkey, a real pointer
// drag over the frozen screen, then the wait until the editor shows the
// stitched result; and the row-by-row comparison of that result with a
// target's ground truth.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { SHOT_DIR, sleep, waitFor } from './program.mjs';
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
 * whether the editor window had the keyboard, any line shown over the editor,
 * the seconds from the end of the drag to the stitched image and the result's
 * PNG bytes; the editor is closed with a real Escape afterwards (which only
 * reaches it when it has the keyboard).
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
  const png = Buffer.from(answer.base64, 'base64');
  const image = decodePng(png);
  const notice = await program.session.execute('const n = document.querySelector(\'[role="note"]\'); return n && n.textContent;');
  xdo('key', 'Escape');
  await waitFor(() => !captureShown(), { what: 'Escape to close the editor' });
  return { image, png, log: since(), focused, notice, seconds };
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

// A row's colours over some columns, as one key (the RGBA bytes of its pixels).
function rowKey(image, row, columns) {
  const parts = [];
  for (const [x0, x1] of columns) parts.push(Buffer.from(image.pixels.subarray((row * image.width + x0) * 4, (row * image.width + x1) * 4)).toString('latin1'));
  return parts.join('|');
}

// The column ranges [x0, x1) of `width` that `cut` does not cover.
function outside(width, cut) {
  const out = [];
  let x = 0;
  for (const [a, b] of [...cut].sort((p, q) => p[0] - q[0])) {
    if (a > x) out.push([x, Math.min(a, width)]);
    x = Math.max(x, b);
  }
  if (x < width) out.push([x, width]);
  return out.filter(([a, b]) => b > a);
}

/**
 * Compares a stitched capture of `region` with the target's ground truth.
 * The columns that scroll must be the truth's rows, from the one at the
 * region's top to the end of the content, each once; the target's `fixed`
 * columns must show what they showed at the start in the first `region.h`
 * rows and none of their rows again below (a row that all of the column's
 * rows share, a plain track, may come again). Answers what differs: `bad`
 * (first rows that differ), `repeats` (fixed rows shown again), the height
 * wanted, and `segments`, which truth rows each run of result rows shows
 * (-1: no truth row at all, such as a tinted or torn row). With `tolerance`,
 * a row matches a truth row whose colours are each within it (a browser that
 * converts the colours of the page's pictures by a step or two).
 */
export function compareWithTruth(result, target, region, { tolerance = 0 } = {}) {
  const left = region.x - target.origin.x;
  const top = region.y - target.origin.y;
  const wantHeight = target.page - target.view + region.h;
  // Fixed columns in result coordinates.
  const fixed = (target.fixed ?? [])
    .map((f) => ({ ...f, a: Math.max(f.x0 - left, 0), b: Math.min(f.x1 - left, region.w) }))
    .filter((f) => f.b > f.a);
  const scrolling = outside(region.w, fixed.map((f) => [f.a, f.b]));
  const truthKey = (row) => {
    const [image, r] = target.truth(row);
    return rowKey(image, r, scrolling.map(([a, b]) => [a + left, b + left]));
  };
  // Which truth rows show each result row; the one expected, else the
  // nearest after the row before.
  const index = new Map();
  for (let row = 0; row < target.page; row++) {
    const key = truthKey(row);
    if (!index.has(key)) index.set(key, []);
    index.get(key).push(row);
  }
  const close = (y, row) => {
    if (row < 0 || row >= target.page) return false;
    const [image, r] = target.truth(row);
    for (const [a, b] of scrolling) {
      for (let x = a; x < b; x++) {
        const ia = (y * result.width + x) * 4, ib = (r * image.width + left + x) * 4;
        for (let k = 0; k < 3; k++) if (Math.abs(result.pixels[ia + k] - image.pixels[ib + k]) > tolerance) return false;
      }
    }
    return true;
  };
  const bad = [];
  const shown = [];
  let previous = top - 1;
  for (let y = 0; y < result.height; y++) {
    const rows = index.get(rowKey(result, y, scrolling)) ?? [];
    let row = -1;
    if (rows.includes(top + y) || (tolerance && close(y, top + y))) row = top + y;
    else if (rows.length) row = rows.reduce((best, r) => (Math.abs(r - previous - 1) < Math.abs(best - previous - 1) ? r : best));
    else if (tolerance) {
      for (let d = 0; d < 400 && row < 0; d++) row = [previous + 1 + d, previous + 1 - d].find((r) => close(y, r)) ?? -1;
    }
    if (row !== top + y && bad.length < 10) bad.push(`row ${y}: truth ${top + y} wanted, ${row < 0 ? 'no truth row' : `truth ${row}`} shown`);
    shown.push(row);
    if (row >= 0) previous = row;
  }
  const segments = [];
  for (let y = 0; y < shown.length; y++) {
    const last = segments.at(-1);
    const offset = shown[y] < 0 ? null : shown[y] - y;
    if (last && last.offset === offset) last.to = y;
    else segments.push({ from: y, to: y, offset });
  }
  const described = segments.map(({ from, to, offset }) =>
    offset === null ? `${from}-${to}: no truth row` : `${from}-${to}: truth ${from + offset}-${to + offset}`,
  );
  const repeats = [];
  for (const f of fixed) {
    const columns = [[f.a, f.b]];
    const at = (image, row) => rowKey(image, row, [[f.a + left - f.x0, f.b + left - f.x0]]);
    const counts = new Map();
    for (let row = 0; row < f.image.height; row++) counts.set(at(f.image, row), (counts.get(at(f.image, row)) ?? 0) + 1);
    const common = [...counts.entries()].sort((p, q) => q[1] - p[1])[0]?.[0];
    for (let y = 0; y < Math.min(region.h, result.height); y++) {
      if (rowKey(result, y, columns) !== at(f.image, top + y) && bad.length < 10) bad.push(`row ${y}: fixed columns ${f.a}-${f.b} differ from the start`);
    }
    const distinct = new Set([...counts.keys()].filter((k) => k !== common));
    for (let y = region.h; y < result.height; y++) {
      if (distinct.has(rowKey(result, y, columns))) repeats.push(y);
    }
  }
  return { bad, repeats, segments: described, height: result.height, wantHeight };
}

/** Asserts `compareWithTruth` found nothing about `run` (of scrollCaptureAsUser),
 *  with its findings and the end of the capture's log in the message; the
 *  result and the whole log of a failure are kept in SHOT_DIR as `name`. */
export function assertMatchesTruth(run, target, region, name) {
  const c = compareWithTruth(run.image, target, region);
  const ok = c.bad.length === 0 && c.repeats.length === 0 && c.height === c.wantHeight;
  if (ok) return;
  const slug = name.replace(/[^a-z0-9]+/gi, '-').toLowerCase();
  fs.mkdirSync(SHOT_DIR, { recursive: true });
  fs.writeFileSync(path.join(SHOT_DIR, `${slug}.png`), run.png);
  fs.writeFileSync(path.join(SHOT_DIR, `${slug}.log`), run.log);
  const scroll = run.log.split('\n').filter((l) => l.includes('[scroll/') && !l.includes('ov_scroll stderr')).slice(-25).join('\n');
  assert.fail(
    [
      `height ${c.height}, wanted ${c.wantHeight}`,
      `differing rows: ${c.bad.join('; ') || 'none'}`,
      `fixed rows shown again below the first frame: ${c.repeats.length}${c.repeats.length ? ` (from row ${c.repeats[0]})` : ''}`,
      `result rows → truth rows: ${c.segments.slice(0, 30).join(', ')}${c.segments.length > 30 ? ` … (${c.segments.length} runs)` : ''}`,
      `result and log: ${path.join(SHOT_DIR, slug)}.{png,log}`,
      `end of the capture's log:\n${scroll}`,
    ].join('\n'),
  );
}
