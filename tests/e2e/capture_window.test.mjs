// The capture window's front end on the real program, driven as a user would:
// real hotkeys and pointer drags through XTest on a screen with known
// content, the region selector, the annotation editor, saving into the active
// pouchel, copying to the clipboard, the instant region flow, the error
// screen and Escape at every stage. Screenshots go to /tmp/orvanta-capture-*.png.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { makeTempDir, sleep, startProgram, waitFor, tool } from './lib/program.mjs';
import { decodePng } from './lib/images.mjs';
import { findWindow, pressKeys } from './lib/x11.mjs';
import { waitForBindings } from './lib/bindings.mjs';

const PATTERN_TOOL = tool('pattern_window');
const SCROLL_TOOL = tool('scroll_page');
const SHOT_DIR = '/tmp';

// The pattern window's cells (tests/tools/pattern_window.cpp).
const CELL = 40;
const COLOURS = [0x1e3a8a, 0x15803d, 0xfacc15, 0x7c3aed, 0x0f766e, 0xf5f5f5];
const patternAt = (x, y) => {
  const c = COLOURS[(Math.floor(x / CELL) + 2 * Math.floor(y / CELL)) % 6];
  return [c >> 16, (c >> 8) & 255, c & 255];
};
const RED = [0xef, 0x44, 0x44];

let program;
let dataHome;
let shots;
let pattern;
let origin;

function xdo(...args) {
  execFileSync('xdotool', args.map(String));
}

/** A press, a drag in small steps and a release of the primary button, in screen pixels. */
async function dragScreen(from, to, steps = 10) {
  xdo('mousemove', from[0], from[1]);
  await sleep(60);
  xdo('mousedown', 1);
  for (let i = 1; i <= steps; i++) {
    xdo('mousemove', Math.round(from[0] + ((to[0] - from[0]) * i) / steps), Math.round(from[1] + ((to[1] - from[1]) * i) / steps));
    await sleep(15);
  }
  await sleep(60);
  xdo('mouseup', 1);
  await sleep(100);
}

/** Presses Escape in the capture window. */
function pressEscape() {
  xdo('key', 'Escape');
}

async function clickScreen(x, y) {
  xdo('mousemove', Math.round(x), Math.round(y));
  await sleep(60);
  xdo('click', 1);
  await sleep(150);
}

function startTool(tool, args, name) {
  const child = spawn(tool, args.map(String), { stdio: ['ignore', 'pipe', 'inherit'] });
  child.lines = '';
  child.stdout.on('data', (d) => (child.lines += d));
  child.name = name;
  return child;
}

/** The client area of a test window in root coordinates. */
function clientOrigin(classname) {
  const id = execFileSync('xdotool', ['search', '--sync', '--classname', classname], { encoding: 'utf8' })
    .trim()
    .split('\n')[0];
  const info = execFileSync('xwininfo', ['-id', id], { encoding: 'utf8' });
  return {
    x: Number(info.match(/Absolute upper-left X:\s+(-?\d+)/)[1]),
    y: Number(info.match(/Absolute upper-left Y:\s+(-?\d+)/)[1]),
  };
}

const captureShown = () => findWindow('Orvanta Capture')?.mapped === true;
const panelShown = () => findWindow('Orvanta')?.mapped === true;

// In-page lookups of the capture window (the session is switched to it).
const FIND_SCRIPT = `
const [query] = arguments;
let el = null;
if (query.css) el = document.querySelector(query.css);
else {
  const scope = query.within ? document.querySelector(query.within) : document;
  el = scope && [...scope.querySelectorAll('button')].find(
    (b) => b.getAttribute('aria-label') === query.button || b.textContent.trim() === query.button);
}
if (!el) return null;
const r = el.getBoundingClientRect();
return { left: r.left, top: r.top, width: r.width, height: r.height, text: el.textContent,
  natural: el.width !== undefined ? [el.width, el.height] : null };`;

async function find(query) {
  return program.session.execute(FIND_SCRIPT, [query]);
}

async function waitForElement(query, what = JSON.stringify(query)) {
  return waitFor(() => find(query), { what });
}

/** Clicks the centre of an element of the capture window with the real pointer. */
async function clickElement(query) {
  const rect = await waitForElement(query);
  const win = findWindow('Orvanta Capture');
  await clickScreen(win.x + rect.left + rect.width / 2, win.y + rect.top + rect.height / 2);
}

async function screenshot(name) {
  const file = path.join(SHOT_DIR, `orvanta-capture-${name}.png`);
  fs.writeFileSync(file, Buffer.from(await program.session.screenshot(), 'base64'));
  return file;
}

/** Opens the selector with a hotkey and waits until it shows the frozen screen. */
async function openSelector(keys) {
  pressKeys(keys);
  await waitFor(captureShown, { what: 'the capture window' });
  await program.use('capture');
  await waitForElement({ css: '[data-part="region-selector"]' }, 'the region selector');
  await sleep(200);
}

/** Drags a region of the pattern window (window-relative pixels) and answers it in screen pixels. */
async function selectPatternRegion(x, y, w, h) {
  const region = { x: origin.x + x, y: origin.y + y, w, h };
  await dragScreen([region.x, region.y], [region.x + w, region.y + h]);
  return region;
}

/** The editor's image on screen: where its overlay is and how many image pixels one screen pixel is. */
async function editorImage() {
  const overlay = await waitForElement({ css: '[data-part="overlay-canvas"]' }, 'the editor');
  const win = findWindow('Orvanta Capture');
  const scale = overlay.natural[0] / overlay.width;
  return {
    natural: overlay.natural,
    /** The screen point of an image point. */
    at: (x, y) => [win.x + overlay.left + x / scale, win.y + overlay.top + y / scale],
  };
}

async function dragImage(image, from, to) {
  await dragScreen(image.at(...from), image.at(...to));
}

async function closeEverything() {
  await program.use('capture');
  await program.invoke('close_capture_window');
  await waitFor(() => !captureShown(), { what: 'the capture window to hide' });
  if (!panelShown()) await program.invoke('show_main_window');
}

/** The scroll banner page's text, once it is drawn (the session is switched to it). */
const bannerText = () =>
  waitFor(
    () => program.session.execute('const el = document.querySelector(\'[data-view="scroll-banner"]\'); return el && el.textContent;'),
    { what: 'the scroll banner text' },
  );

const px = (img, x, y) => Array.from(img.pixels.subarray((y * img.width + x) * 4, (y * img.width + x) * 4 + 3));

function assertPatternAt(img, region, points) {
  for (const [x, y] of points) {
    assert.deepEqual(px(img, x, y), patternAt(region.x - origin.x + x, region.y - origin.y + y), `pattern at ${x},${y}`);
  }
}

function countColour(img, box, colour, tolerance = 40) {
  let n = 0;
  for (let y = box.y; y < box.y + box.h; y++)
    for (let x = box.x; x < box.x + box.w; x++) {
      const p = px(img, x, y);
      if (p.every((v, i) => Math.abs(v - colour[i]) <= tolerance)) n++;
    }
  return n;
}

function newestPng(folder) {
  const names = fs.readdirSync(folder).filter((n) => n.endsWith('.png'));
  return names.length ? path.join(folder, names.sort().at(-1)) : null;
}

function readClipboardPng() {
  return decodePng(execFileSync('xclip', ['-selection', 'clipboard', '-t', 'image/png', '-o'], { maxBuffer: 64 << 20 }));
}

before(async () => {
  dataHome = makeTempDir('orvanta-capture-window-');
  shots = path.join(dataHome, 'shots');
  fs.mkdirSync(shots);
  fs.mkdirSync(path.join(dataHome, 'io.orvanta.app'), { recursive: true });
  fs.writeFileSync(
    path.join(dataHome, 'io.orvanta.app', 'orvanta.json'),
    JSON.stringify({ appData: { pouchels: [{ id: 'p1', name: 'Shots', path: shots }], activePouchelId: 'p1' } }),
  );
  execFileSync('xsetroot', ['-solid', '#334155']);
  pattern = startTool(PATTERN_TOOL, [300, 160, 720, 520], 'pattern');
  await waitFor(() => pattern.lines.includes('ready'), { what: 'the pattern window' });
  origin = clientOrigin('pattern_window');
  program = await startProgram({ dataHome });
  await waitForBindings(program);
});
after(async () => {
  pattern?.kill();
  await program?.stop();
});

test('the capture window covers the screen and starts hidden and idle', async () => {
  const win = findWindow('Orvanta Capture');
  assert.ok(win && !win.mapped);
  await program.use('capture');
  assert.ok(await find({ css: '[data-view="capture-idle"]' }));
});

test('region editor: drag, mark, undo, save into the active pouchel at full resolution', async () => {
  await openSelector('shift+F1');
  const win = findWindow('Orvanta Capture');
  assert.deepEqual([win.x, win.y], [0, 0]);

  // A selection half dragged, for the screenshot.
  const from = [origin.x + 40, origin.y + 40];
  xdo('mousemove', from[0], from[1]);
  await sleep(60);
  xdo('mousedown', 1);
  for (let i = 1; i <= 8; i++) {
    xdo('mousemove', from[0] + i * 50, from[1] + i * 37);
    await sleep(15);
  }
  await sleep(150);
  await screenshot('selector');
  xdo('mousemove', from[0] + 400, from[1] + 300);
  await sleep(60);
  xdo('mouseup', 1);
  const region = { x: from[0], y: from[1], w: 400, h: 300 };

  const image = await editorImage();
  assert.deepEqual(image.natural, [400, 300]);
  await waitFor(() => !panelShown(), { what: 'the panel to hide for the editor' });

  // Rectangle (the default tool), arrow, text, numbered step.
  await dragImage(image, [20, 20], [180, 120]);
  await clickElement({ button: 'Arrow (A)' });
  await dragImage(image, [220, 40], [360, 140]);
  await clickElement({ button: 'Text (T)' });
  await clickScreen(...image.at(30, 190));
  await waitForElement({ css: 'textarea' }, 'the text field');
  xdo('type', '--delay', 40, 'Hi');
  xdo('key', 'Return');
  await waitFor(async () => !(await find({ css: 'textarea' })), { what: 'the text to be placed' });
  await clickElement({ button: 'Numbered step (N)' });
  await clickScreen(...image.at(320, 240));
  await sleep(200);
  await screenshot('editor-four-marks');
  xdo('key', 'ctrl+z');
  await sleep(200);

  await clickElement({ button: 'Save to file (Ctrl+S)' });
  await waitForElement({ button: 'Save', within: '[role="dialog"]' }, 'the save dialog');
  const dialogText = (await find({ css: '[role="dialog"]' })).text;
  assert.match(dialogText, /Shots/);
  assert.match(dialogText, /active/i);
  await sleep(200);
  await screenshot('save-dialog');
  await clickElement({ button: 'Save', within: '[role="dialog"]' });

  const file = await waitFor(() => newestPng(shots), { what: 'the saved PNG' });
  await waitFor(() => !captureShown() && panelShown(), { what: 'the capture window to close and the panel to return' });
  const saved = decodePng(fs.readFileSync(file));
  assert.deepEqual([saved.width, saved.height], [region.w, region.h]);
  // The rectangle's four edges, the arrow's shaft and head, the text.
  for (const [x, y] of [[20, 70], [100, 20], [180, 70], [100, 120], [290, 90], [355, 136]]) {
    assert.deepEqual(px(saved, x, y), RED, `red at ${x},${y}`);
  }
  assert.ok(countColour(saved, { x: 30, y: 190, w: 50, h: 34 }, RED) > 40, 'the text "Hi" is drawn');
  // The step was undone; the rest is the screen as it was, pixel for pixel.
  assertPatternAt(saved, region, [[320, 240], [100, 70], [5, 5], [395, 295], [250, 250], [390, 10]]);
});

test('region editor: Copy puts the annotated image on the clipboard and keeps the editor open', async () => {
  await openSelector('shift+F1');
  const region = await selectPatternRegion(100, 80, 300, 200);
  const image = await editorImage();
  await dragImage(image, [30, 30], [130, 100]);
  await clickElement({ button: 'Copy to clipboard (Ctrl+C)' });
  await waitFor(async () => (await find({ css: '[role="status"]' }))?.text === 'Copied to clipboard!', {
    what: 'the copied status',
  });
  const copied = readClipboardPng();
  assert.deepEqual([copied.width, copied.height], [300, 200]);
  assert.deepEqual(px(copied, 30, 60), RED);
  assert.deepEqual(px(copied, 80, 30), RED);
  assertPatternAt(copied, region, [[80, 60], [200, 150], [299, 199]]);
  assert.ok(captureShown(), 'copying leaves the editor open');

  pressEscape();
  await waitFor(() => !captureShown() && panelShown(), { what: 'Escape to close the editor' });
});

test('instant region: a drag ends in the panel instant dialog with the image on the clipboard', async () => {
  await openSelector('ctrl+F1');
  await selectPatternRegion(200, 100, 240, 160);
  await waitFor(() => !captureShown(), { what: 'the capture window to hide' });
  await program.use('main');
  const dialog = await waitFor(
    () => program.session.execute('const d = document.querySelector(\'[role="dialog"]\'); return d && d.textContent;'),
    { what: 'the instant dialog' },
  );
  assert.match(dialog, /INSTANT FILE · REGION/);
  assert.match(dialog, /Shots/);
  await waitFor(() => {
    const copied = readClipboardPng();
    return copied.width === 240 && copied.height === 160;
  }, { what: 'the region on the clipboard' });
  await screenshot('instant-dialog');
  // Leave the dialog without saving.
  await program.session.execute(
    "document.querySelector('[role=\"dialog\"] input').dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));",
  );
  await waitFor(async () => !(await program.session.execute('return !!document.querySelector(\'[role="dialog"]\')')), {
    what: 'the dialog to close',
  });
});

/**
 * A capture that never ended: the selector's window gone while the capture is
 * still marked active. A capture key then gets the busy error, which the
 * (hidden) capture view shows; the window is brought back to look at it.
 */
async function stuckCaptureError() {
  await openSelector('shift+F1');
  await program.invoke('plugin:window|hide');
  await waitFor(() => !captureShown(), { what: 'the capture window hidden' });
  pressKeys('shift+F3');
  await waitForElement({ css: '[data-view="capture-error"]' }, 'the error screen');
  await program.invoke('plugin:window|show');
  await waitFor(captureShown, { what: 'the capture window shown again' });
}

test('a capture key while the selector or the editor is open keeps that capture', async () => {
  await openSelector('shift+F1');
  let before = program.log().length;
  pressKeys('shift+F3');
  await waitFor(() => program.log().slice(before).includes('capture window open — brought forward'), {
    what: 'the selector brought forward',
  });
  assert.ok(await find({ css: '[data-part="region-selector"]' }), 'the selector stays');

  await selectPatternRegion(60, 60, 240, 160);
  const image = await editorImage();
  const undoDisabled = () =>
    program.session.execute(
      `return [...document.querySelectorAll('button')].find((b) => b.textContent.includes('Undo')).disabled`,
    );
  assert.equal(await undoDisabled(), true, 'nothing drawn yet');
  await dragImage(image, [20, 20], [120, 90]);
  await waitFor(async () => (await undoDisabled()) === false, { what: 'the mark drawn' });
  before = program.log().length;
  for (const keys of ['shift+F1', 'ctrl+F3', 'shift+F4']) pressKeys(keys);
  await waitFor(() => (program.log().slice(before).match(/capture window open — brought forward/g) ?? []).length === 3, {
    what: 'three presses brought the editor forward',
  });
  assert.ok(await find({ css: '[data-part="overlay-canvas"]' }), 'the editor stays');
  assert.equal(await find({ css: '[data-view="capture-error"]' }), null);
  assert.equal(await undoDisabled(), false, 'the mark is still there');
  assert.doesNotMatch(program.log().slice(before), /capture-show|Capture busy/);
  await closeEverything();
});

test('a capture error shows the error screen; "Close" leaves it', async () => {
  // The busy error of a capture that got stuck.
  await stuckCaptureError();
  const text = (await find({ css: '[data-view="capture-error"]' })).text;
  assert.match(text, /Capture error/);
  assert.match(text, /Capture busy — click 'Reset defaults' in Settings to clear it/);
  assert.doesNotMatch(text, /Open Accessibility Settings/);
  await screenshot('error');
  await clickElement({ button: 'Close' });
  await waitFor(() => !captureShown(), { what: 'Close to hide the window' });
  // The capture is over: the next capture key works.
  await openSelector('shift+F1');
  pressEscape();
  await waitFor(() => !captureShown(), { what: 'Escape in the selector' });
});

test('Escape closes the selector, the editor and the error screen', async () => {
  await openSelector('shift+F1');
  pressEscape();
  await waitFor(() => !captureShown(), { what: 'Escape in the selector' });

  await openSelector('shift+F1');
  await selectPatternRegion(50, 50, 200, 150);
  await editorImage();
  await waitFor(() => !panelShown(), { what: 'the panel to hide' });
  pressEscape();
  await waitFor(() => !captureShown() && panelShown(), { what: 'Escape in the editor' });

  await stuckCaptureError();
  xdo('windowactivate', '--sync', findWindow('Orvanta Capture').id);
  pressEscape();
  await waitFor(() => !captureShown(), { what: 'Escape on the error screen' });
  await program.use('capture');
  assert.ok(await find({ css: '[data-view="capture-idle"]' }));
});

test('the editor draws every kind of mark on a fullscreen capture', async () => {
  pressKeys('shift+F3');
  await waitFor(captureShown, { what: 'the capture window' });
  await program.use('capture');
  const image = await editorImage();
  assert.deepEqual(image.natural, [1920, 1080]);
  const marks = [
    ['Rectangle (R)', [[360, 220], [620, 380]]],
    ['Ellipse (E)', [[680, 220], [940, 380]]],
    ['Line (L)', [[1000, 220], [1200, 380]]],
    ['Arrow (A)', [[1260, 380], [1480, 220]]],
    ['Pen (F)', [[360, 460], [420, 520], [480, 470], [560, 560], [620, 480]]],
    ['Highlighter (H)', [[680, 450], [940, 520]]],
    ['Speech bubble (B)', [[1000, 440], [1240, 560]]],
    ['Round bubble (O)', [[1280, 440], [1520, 580]]],
  ];
  for (const [tool, points] of marks) {
    await clickElement({ button: tool });
    if (points.length === 2) {
      await dragImage(image, points[0], points[1]);
    } else {
      xdo('mousemove', ...image.at(...points[0]).map(Math.round));
      xdo('mousedown', 1);
      for (const p of points.slice(1)) {
        xdo('mousemove', ...image.at(...p).map(Math.round));
        await sleep(40);
      }
      xdo('mouseup', 1);
      await sleep(100);
    }
    if (tool.includes('bubble')) {
      await waitForElement({ css: 'textarea' }, 'the bubble text field');
      xdo('type', '--delay', 30, tool.startsWith('Round') ? 'Round' : 'Hello there');
      xdo('key', 'Return');
      await waitFor(async () => !(await find({ css: 'textarea' })), { what: 'the bubble text' });
    }
  }
  await clickElement({ button: 'Blue' });
  await clickElement({ button: 'Text (T)' });
  await clickScreen(...image.at(360, 640));
  await waitForElement({ css: 'textarea' }, 'the text field');
  xdo('type', '--delay', 30, 'Text mark');
  xdo('key', 'Return');
  await waitFor(async () => !(await find({ css: 'textarea' })), { what: 'the text' });
  await clickElement({ button: 'Numbered step (N)' });
  for (const x of [720, 800, 880]) await clickScreen(...image.at(x, 660));
  await clickElement({ button: 'Select / move / delete (V)' });
  await clickScreen(...image.at(360, 300));
  await sleep(300);
  await screenshot('editor-every-mark');

  await clickElement({ button: 'Copy to clipboard (Ctrl+C)' });
  await waitFor(async () => (await find({ css: '[role="status"]' }))?.text === 'Copied to clipboard!', {
    what: 'the copied status',
  });
  const copied = readClipboardPng();
  assert.deepEqual([copied.width, copied.height], [1920, 1080]);
  assert.deepEqual(px(copied, 360, 300), RED, 'the rectangle, without the selection frame');
  assert.ok(countColour(copied, { x: 700, y: 640, w: 40, h: 40 }, [0x3b, 0x82, 0xf6], 10) > 600, 'a blue step disc');
  xdo('key', 'Escape'); // clears the selection
  xdo('key', 'Escape'); // closes the editor
  await waitFor(() => !captureShown() && panelShown(), { what: 'the editor to close' });
});

test('scroll capture: the selector and the banner say it scrolls by itself; Escape cancels it', async () => {
  pattern.kill();
  const page = startTool(SCROLL_TOOL, [300, 160, 640, 500, 4000], 'scroll_page');
  try {
    await waitFor(() => page.lines.includes('ready'), { what: 'the scroll page' });
    const pageOrigin = clientOrigin('scroll_page');
    await openSelector('shift+F2');
    await sleep(300);
    await screenshot('selector-scroll');
    const from = [pageOrigin.x + 20, pageOrigin.y + 30];
    await dragScreen(from, [from[0] + 600, from[1] + 440]);
    await waitFor(() => findWindow('Orvanta Scroll Capture')?.mapped, { what: 'the scroll banner' });
    await program.use('scrollBanner');
    const banner = await bannerText();
    assert.equal(banner, '●AUTO-SCROLLING•Stops at the bottom automatically. Press ⇧F2to stop earlyorEscto cancel');
    await screenshot('scroll-banner');
    await waitFor(() => /offset [1-9]/.test(page.lines), { what: 'the page to scroll' });
    xdo('key', 'Escape');
    await waitFor(() => !findWindow('Orvanta Scroll Capture'), { timeout: 30000, what: 'the banner to close' });
    await waitFor(() => !captureShown() && panelShown(), { what: 'the view to close' });
    await program.use('capture');
    assert.ok(await find({ css: '[data-view="capture-idle"]' }), 'no editor and no error screen');
  } finally {
    if (findWindow('Orvanta Scroll Capture')) xdo('key', 'Escape');
    await closeEverything();
    page.kill();
    pattern = startTool(PATTERN_TOOL, [300, 160, 720, 520], 'pattern');
    await waitFor(() => pattern.lines.includes('ready'), { what: 'the pattern window' });
    origin = clientOrigin('pattern_window');
  }
});

test('scroll capture that reaches the bottom opens the editor with the result', async () => {
  await openSelector('ctrl+F2');
  const region = await selectPatternRegion(40, 40, 400, 240);
  await waitFor(() => findWindow('Orvanta Scroll Capture')?.mapped, { what: 'the scroll banner' });
  await program.use('scrollBanner');
  assert.match(await bannerText(), /Press ⌃F2to stop early/);
  await program.use('capture');
  const image = await waitFor(() => find({ css: '[data-part="overlay-canvas"]' }), { timeout: 60000, what: 'the editor' });
  assert.deepEqual(image.natural, [region.w, region.h]);
  assert.match(program.log(), /\[scroll\/mac\] bottom reached/);
  await waitFor(() => !panelShown(), { what: 'the panel to hide for the editor' });
  pressEscape();
  await waitFor(() => !captureShown() && panelShown(), { what: 'the editor to close' });
  await closeEverything();
});

test(
  'the first key press after the capture window is shown again reaches the page',
  async () => {
    await openSelector('shift+F1');
    pressEscape();
    await waitFor(() => !captureShown(), { what: 'the selector to close' });
    await openSelector('shift+F1');
    await program.session.execute(
      "window.__keys = []; window.addEventListener('keydown', (e) => window.__keys.push(e.key), true);",
    );
    xdo('key', 'b');
    // The key's arrival, not a fixed time: on a loaded machine it may take a while.
    const keys = await waitFor(
      async () => {
        const seen = await program.session.execute('return window.__keys');
        return seen.length > 0 && seen;
      },
      { what: 'the key press in the page' },
    ).catch(() => program.session.execute('return window.__keys'));
    pressEscape();
    await waitFor(() => !captureShown(), { what: 'the selector to close' });
    assert.deepEqual(keys, ['b']);
  },
);
