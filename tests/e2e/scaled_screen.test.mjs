// Every capture on a scaled screen: an X session of 3840 x 2160 with the
// program at GDK_SCALE=2 (its pages lay out 1920 x 1080 CSS pixels) over
// known content drawn at the screen's own pixels. Region, window, fullscreen
// and scroll captures, in both styles, must be the screen's pixels exactly,
// as the test tools' own grab of the same rectangle reads them, and the
// region selector must answer the rectangle dragged on it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { makeTempDir, programFor, tool, waitFor } from './lib/program.mjs';
import { decodePng } from './lib/images.mjs';
import { findWindow, pressKeys, screenSize, useXSession, windowsOf } from './lib/x11.mjs';
import { clipboardPng, seedRecord, waitForElements } from './lib/panel.mjs';
import { waitForBindings } from './lib/bindings.mjs';
import { dragScreen, pageKey, xdo } from './lib/pointer.mjs';
import { grabArea, gtkTarget } from './lib/targets.mjs';
import { assertRowExact, scrollCaptureAsUser } from './lib/scroll_user.mjs';

const SCALE = 2;
let endSession;
let pattern;
// Where the pattern window's client area is on the screen (the window
// manager's frame around it shows focus, so it is left out).
let PATTERN;
// A region inside it, on even screen pixels, so each falls on a whole CSS pixel of the page.
let REGION;

const captureShown = () => findWindow('Orvanta Capture')?.mapped === true;

before(async () => {
  endSession = await useXSession('3840x2160x24');
  execFileSync('xsetroot', ['-solid', '#334155']);
  pattern = spawn(tool('pattern_window'), ['700', '400', '1600', '1200'], { stdio: ['ignore', 'pipe', 'inherit'] });
  let lines = '';
  pattern.stdout.on('data', (d) => (lines += d));
  const win = await waitFor(() => lines.includes('ready') && windowsOf('pattern_window').find((w) => w.mapped), {
    what: 'the pattern window',
  });
  PATTERN = { x: win.x, y: win.y, w: win.width, h: win.height };
  const even = (v) => v + (v % 2);
  REGION = { x: even(win.x + 122), y: even(win.y + 86), w: 614, h: 408 };
});

after(async () => {
  if (pattern && pattern.exitCode === null) {
    const exited = new Promise((resolve) => pattern.once('exit', resolve));
    pattern.kill();
    await exited;
  }
  await endSession?.();
});

/** The program at scale 2 with the pouchel "Shots" active. */
async function start(t) {
  const dataHome = makeTempDir('orvanta-scaled-');
  const shots = path.join(dataHome, 'shots');
  fs.mkdirSync(shots);
  seedRecord(dataHome, { pouchels: [{ id: 'p1', name: 'Shots', path: shots }], activePouchelId: 'p1' });
  const program = await programFor(t, { dataHome, env: { GDK_SCALE: String(SCALE) } });
  await waitForBindings(program);
  return { program, shots };
}

/** The pattern window with the focus, and its frame rectangle on the screen (what a window capture takes). */
async function focusPattern() {
  const id = windowsOf('pattern_window').find((w) => w.mapped).id;
  xdo('windowactivate', '--sync', id);
  await waitFor(() => execFileSync('xdotool', ['getactivewindow'], { encoding: 'utf8' }).trim() === String(Number(id)), {
    what: 'the pattern window to be active',
  });
  const info = execFileSync('xwininfo', ['-id', id], { encoding: 'utf8' });
  const num = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  const extents = execFileSync('xprop', ['-id', id, '_NET_FRAME_EXTENTS'], { encoding: 'utf8' }).match(/=\s*(.*)$/m);
  const [left, right, top, bottom] = extents ? extents[1].split(',').map((v) => Number(v.trim())) : [0, 0, 0, 0];
  const x = num('Absolute upper-left X'), y = num('Absolute upper-left Y');
  return { x: x - left, y: y - top, w: num('Width') + left + right, h: num('Height') + top + bottom };
}

function assertSamePixels(captured, truth, what) {
  assert.deepEqual([captured.width, captured.height], [truth.width, truth.height], `${what}: size`);
  for (let y = 0; y < truth.height; y++) {
    for (let x = 0; x < truth.width; x++) {
      const i = (y * truth.width + x) * 4;
      if (captured.pixels[i] !== truth.pixels[i] || captured.pixels[i + 1] !== truth.pixels[i + 1] || captured.pixels[i + 2] !== truth.pixels[i + 2])
        assert.fail(`${what}: pixel ${x},${y} is ${captured.pixels.slice(i, i + 3)}, the screen shows ${truth.pixels.slice(i, i + 3)}`);
    }
  }
}

/** The rectangle `box` of an image. */
function cropOf(image, box) {
  const pixels = new Uint8Array(box.w * box.h * 4);
  for (let y = 0; y < box.h; y++)
    pixels.set(image.pixels.subarray(((box.y + y) * image.width + box.x) * 4, ((box.y + y) * image.width + box.x + box.w) * 4), y * box.w * 4);
  return { width: box.w, height: box.h, pixels };
}

async function fetchCapture(program) {
  const answer = await program.invoke('get_capture_bytes');
  assert.equal(answer.kind, 'bytes', JSON.stringify(answer).slice(0, 200));
  return decodePng(Buffer.from(answer.base64, 'base64'));
}

const BLUE = [0x44, 0xaa, 0xff];

/** What the selector draws for `region` while the button is still down, read off the screen: its 2 CSS px
 *  blue outline on the region's edges, the capture undimmed inside and dimmed outside. */
async function assertSelectionDrawn(program, region, truth) {
  const rgb = (image, x, y) => Array.from(image.pixels.subarray((y * image.width + x) * 4, (y * image.width + x) * 4 + 3));
  // Drawn once the page has had two frames since the last move.
  await program.session.executeAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));');
  const margin = 8;
  const shown = grabArea({ x: region.x - margin, y: region.y - margin, w: region.w + 2 * margin, h: region.h + 2 * margin });
  const at = (x, y) => rgb(shown, x - region.x + margin, y - region.y + margin);
  const midY = region.y + Math.floor(region.h / 2), midX = region.x + Math.floor(region.w / 2);
  for (const [x, y] of [[region.x, midY], [region.x + region.w - 1, midY], [midX, region.y], [midX, region.y + region.h - 1]])
    assert.deepEqual(at(x, y), BLUE, `the outline at ${x},${y}`);
  // Just inside the outline: the frozen screen itself; just outside: darker than the screen there.
  for (const [x, y] of [[region.x + 4, midY], [midX, region.y + 4], [region.x + region.w - 5, midY]])
    assert.deepEqual(at(x, y), rgb(truth, x - region.x, y - region.y), `undimmed inside at ${x},${y}`);
  const outside = at(region.x - 4, midY);
  assert.ok(outside.every((v) => v < 0x80), `dimmed outside: ${outside}`);
}

/** Opens the selector with a key and drags `region` (screen pixels) on it with the real pointer. */
async function dragRegion(program, keys, region, truth = null) {
  pressKeys(keys);
  await waitFor(captureShown, { what: 'the capture window' });
  await program.use('capture');
  await waitForElements(program, '[data-part="region-selector"]', 1);
  await waitFor(() => program.session.execute('return document.hasFocus()'), { what: 'the selector to have the focus' });
  assert.deepEqual(await program.session.execute('return [innerWidth, innerHeight, devicePixelRatio]'), [1920, 1080, 2]);
  await dragScreen(program, [region.x, region.y], [region.x + region.w, region.y + region.h], {
    scale: SCALE,
    beforeRelease: () => truth && assertSelectionDrawn(program, region, truth),
  });
}

/** The instant dialog answered with Enter: the file it saved. */
async function saveInstant(program, shots) {
  await program.use('main');
  await waitForElements(program, '[role=dialog] input[placeholder=Filename]', 1);
  await waitFor(() => program.session.execute('return document.hasFocus()'), { what: 'the dialog to have the focus' });
  pressKeys('Return');
  const name = await waitFor(() => fs.readdirSync(shots).find((n) => n.endsWith('.png')), { what: 'the saved capture' });
  return decodePng(fs.readFileSync(path.join(shots, name)));
}

async function closeEditor(program) {
  await pageKey(program, 'Orvanta Capture', 'Escape');
  await waitFor(() => !captureShown(), { what: 'the editor to close' });
}

test('at scale 2 the screen is 3840 x 2160 and the panel docks at its physical size', async (t) => {
  const { program } = await start(t);
  assert.deepEqual(screenSize(), { width: 3840, height: 2160 });
  const panel = await waitFor(() => findWindow('Orvanta')?.mapped && findWindow('Orvanta'), { what: 'the panel' });
  assert.equal(panel.width, 420);
  assert.equal(await program.session.execute('return devicePixelRatio'), 2);
});

test('at scale 2 a region dragged in the editor style is that rectangle of the screen, pixel for pixel', async (t) => {
  const { program } = await start(t);
  const truth = grabArea(REGION);
  await dragRegion(program, 'shift+F1', REGION);
  await waitForElements(program, '[data-part="overlay-canvas"]', 1);
  const natural = await program.session.execute('const c = document.querySelector(\'[data-part="overlay-canvas"]\'); return [c.width, c.height];');
  assert.deepEqual(natural, [REGION.w, REGION.h], 'the editor holds the dragged size');
  // What the editor holds, through its own Copy.
  await pageKey(program, 'Orvanta Capture', 'ctrl+c', 'c');
  await waitFor(() => program.session.execute('const s = document.querySelector(\'[role="status"]\'); return s && s.textContent === "Copied to clipboard!";'), {
    what: 'the editor to copy its image',
  });
  assertSamePixels(decodePng(clipboardPng()), truth, 'region, editor');
  await closeEditor(program);
});

test('at scale 2 an instant region capture saves the dragged rectangle of the screen, pixel for pixel', async (t) => {
  const { program, shots } = await start(t);
  const truth = grabArea(REGION);
  await dragRegion(program, 'ctrl+F1', REGION, truth);
  assertSamePixels(await saveInstant(program, shots), truth, 'region, instant');
});

test('at scale 2 fullscreen captures in both styles are the whole screen at its pixels', async (t) => {
  const { program, shots } = await start(t);
  const truth = grabArea(PATTERN);
  xdo('mousemove', 1900, 1000);
  pressKeys('shift+F3');
  await waitFor(captureShown, { what: 'the editor' });
  await program.use('capture');
  await waitForElements(program, '[data-part="overlay-canvas"]', 1);
  const editor = await fetchCapture(program);
  assert.deepEqual([editor.width, editor.height], [3840, 2160]);
  assertSamePixels(cropOf(editor, PATTERN), truth, 'fullscreen, editor');
  await closeEditor(program);

  pressKeys('ctrl+F3');
  const instant = await saveInstant(program, shots);
  assert.deepEqual([instant.width, instant.height], [3840, 2160]);
  assertSamePixels(cropOf(instant, PATTERN), truth, 'fullscreen, instant');
});

test('at scale 2 window captures in both styles are the focused window\'s frame at its pixels', async (t) => {
  const { program, shots } = await start(t);
  const frame = await focusPattern();
  const truth = grabArea(frame);
  pressKeys('shift+F4');
  await waitFor(captureShown, { what: 'the editor' });
  await program.use('capture');
  await waitForElements(program, '[data-part="overlay-canvas"]', 1);
  assertSamePixels(await fetchCapture(program), truth, 'window, editor');
  await closeEditor(program);

  await focusPattern();
  pressKeys('ctrl+F4');
  assertSamePixels(await saveInstant(program, shots), truth, 'window, instant');
});

test('at scale 2 scroll captures of a region dragged on the selector stitch the page at its pixels, in both styles', async (t) => {
  const { program } = await start(t);
  // Even screen pixels, so each falls on a whole CSS pixel of the page.
  const even = (v) => v + (v % 2);
  for (const hotkey of ['shift+F2', 'ctrl+F2']) {
    // A page of its own at its top for each.
    const target = await gtkTarget({ x: 2400, y: 200, width: 800, view: 1200, page: 4000 });
    try {
      const region = { x: even(target.origin.x + 40), y: even(target.origin.y + 60), w: 700, h: 1000 };
      const result = await scrollCaptureAsUser(program, region, { hotkey });
      assertRowExact(result.image, target, region);
    } finally {
      await target.stop();
    }
  }
});
