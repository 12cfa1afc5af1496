// The capture window's front end on the real program, driven as a user would:
// real hotkeys and pointer drags through XTest on a screen with known
// content, the region selector, the annotation editor, saving into the active
// pouchel, copying to the clipboard, the instant region flow, the error
// screen and Escape at every stage. Each test has a program of its own;
// every pointer step waits until the page has seen the one before, and
// keys wait for the page's focus. Screenshots go to the build folder.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { SHOT_DIR, makeTempDir, programFor, waitFor, tool } from './lib/program.mjs';
import { decodePng, readPpm, rowsEqual } from './lib/images.mjs';
import { grabScreen, saveWindowShot } from './lib/screen.mjs';
import { findWindow, pressKeys, windowsOf } from './lib/x11.mjs';
import { waitForBindings } from './lib/bindings.mjs';
import { dragScreen as dragOnPage, pageKey as keyOnPage, pageSees as seesOnPage, pointTo as pointToOnPage, xdo } from './lib/pointer.mjs';

const PATTERN_TOOL = tool('pattern_window');
const SCROLL_TOOL = tool('scroll_page');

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

const pageSees = (type, x, y, act) => seesOnPage(program, type, x, y, act);
const pointTo = (x, y) => pointToOnPage(program, x, y);
const pressButton = (x, y) => pageSees('mousedown', x, y, () => xdo('mousedown', 1));
const releaseButton = (x, y) => pageSees('mouseup', x, y, () => xdo('mouseup', 1));

/** A press, a drag in `steps` even steps to `to` and a release. */
const dragScreen = (from, to, steps = 10) => dragOnPage(program, from, to, { steps });

/** A press, moves through every point in turn and a release (a freehand stroke). */
async function strokeScreen(points) {
  const [x0, y0] = await pointTo(...points[0]);
  await pressButton(x0, y0);
  let at = [x0, y0];
  for (const p of points.slice(1)) at = await pointTo(...p);
  await releaseButton(...at);
}

async function clickScreen(x, y) {
  const at = await pointTo(x, y);
  await pressButton(...at);
  await releaseButton(...at);
}

/** Presses keys in the capture window once it has the keyboard focus. */
const pageKey = (combo, key = combo) => keyOnPage(program, 'Orvanta Capture', combo, key);

/** Types into the focused text field of the page and waits until it holds the text. */
async function typeIntoField(text) {
  await waitFor(() => program.session.execute('return document.hasFocus() && document.activeElement.tagName === "TEXTAREA"'), {
    what: 'the text field to have the focus',
  });
  xdo('type', '--delay', 30, text);
  await waitFor(async () => (await program.session.execute('return document.activeElement.value')) === text, {
    what: `the field to hold ${JSON.stringify(text)}`,
  });
}

/** Presses Escape in the capture window. */
const pressEscape = () => pageKey('Escape');

/** Resolves once the page has drawn two more frames (after a change it schedules). */
const framesDrawn = () =>
  program.session.executeAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));');

function startTool(path, args, name) {
  const child = spawn(path, args.map(String), { stdio: ['ignore', 'pipe', 'inherit'] });
  child.lines = '';
  child.stdout.on('data', (d) => (child.lines += d));
  child.name = name;
  child.exited = new Promise((resolve) => child.once('exit', resolve));
  return child;
}

/** Starts a test window and waits until it is shown; answers its client area's origin. */
async function showTool(path, args, name) {
  const child = startTool(path, args, name);
  await waitFor(() => child.lines.includes('ready'), { what: `the ${name} window` });
  const win = await waitFor(() => windowsOf(name).find((w) => w.mapped), { what: `the ${name} window mapped` });
  return { child, origin: { x: win.x, y: win.y } };
}

/** Ends a test window and waits until it is off the screen. */
async function closeTool(child) {
  child.kill();
  await child.exited;
  await waitFor(() => !windowsOf(child.name).some((w) => w.mapped), { what: `the ${child.name} window to go` });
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

/** Saves what the X screen shows of the capture window (its page and the
 *  native layer), for looking at by eye. */
const screenshot = (name) => saveWindowShot(program, 'Orvanta Capture', `capture-${name}`);

/** Opens the selector with a hotkey and waits until it shows the frozen screen and has the focus. */
async function openSelector(keys) {
  pressKeys(keys);
  await waitFor(captureShown, { what: 'the capture window' });
  await program.use('capture');
  await waitForElement({ css: '[data-part="region-selector"]' }, 'the region selector');
  await waitFor(() => program.session.execute('return document.hasFocus()'), { what: 'the selector to have the focus' });
  await framesDrawn();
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

/** A program of the test's own, with the pouchel "Shots" active, once its page has pushed its bindings. */
async function start(t) {
  dataHome = makeTempDir('orvanta-capture-window-');
  shots = path.join(dataHome, 'shots');
  fs.mkdirSync(shots);
  fs.mkdirSync(path.join(dataHome, 'io.orvanta.app'), { recursive: true });
  fs.writeFileSync(
    path.join(dataHome, 'io.orvanta.app', 'orvanta.json'),
    JSON.stringify({ appData: { pouchels: [{ id: 'p1', name: 'Shots', path: shots }], activePouchelId: 'p1' } }),
  );
  program = await programFor(t, { dataHome });
  await waitForBindings(program);
}

before(async () => {
  execFileSync('xsetroot', ['-solid', '#334155']);
  ({ child: pattern, origin } = await showTool(PATTERN_TOOL, [300, 160, 720, 520], 'pattern_window'));
});
after(async () => {
  if (pattern) await closeTool(pattern);
});

test('the capture window covers the screen and starts hidden and idle', async (t) => {
  await start(t);
  const win = await waitFor(() => findWindow('Orvanta Capture'), { what: 'the capture window' });
  assert.ok(!win.mapped);
  await program.use('capture');
  assert.ok(await find({ css: '[data-view="capture-idle"]' }));
});

test('region editor: drag, mark, undo, save into the active pouchel at full resolution', async (t) => {
  await start(t);
  await openSelector('shift+F1');
  const win = findWindow('Orvanta Capture');
  assert.deepEqual([win.x, win.y], [0, 0]);

  // A selection half dragged, for the screenshot.
  const from = await pointTo(origin.x + 40, origin.y + 40);
  await pressButton(...from);
  for (let i = 1; i <= 8; i++) await pointTo(from[0] + i * 50, from[1] + i * 37);
  await screenshot('selector');
  await releaseButton(...(await pointTo(from[0] + 400, from[1] + 300)));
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
  await typeIntoField('Hi');
  await pageKey('Return', 'Enter');
  await waitFor(async () => !(await find({ css: 'textarea' })), { what: 'the text to be placed' });
  await clickElement({ button: 'Numbered step (N)' });
  await clickScreen(...image.at(320, 240));
  await screenshot('editor-four-marks');
  await pageKey('ctrl+z', 'z');

  await clickElement({ button: 'Save to file (Ctrl+S)' });
  await waitForElement({ button: 'Save', within: '[role="dialog"]' }, 'the save dialog');
  // The dialog lists the pouchels once it has read them.
  const dialogText = await waitFor(async () => {
    const text = (await find({ css: '[role="dialog"]' }))?.text;
    return text && /Shots/.test(text) && text;
  }, { what: 'the save dialog to list the pouchel "Shots"' });
  assert.match(dialogText, /active/i);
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

test('region editor: Copy puts the annotated image on the clipboard and keeps the editor open', async (t) => {
  await start(t);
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

  await pressEscape();
  await waitFor(() => !captureShown() && panelShown(), { what: 'Escape to close the editor' });
});

test('instant region: a drag ends in the panel instant dialog with the image on the clipboard', async (t) => {
  await start(t);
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

test('a capture key while the selector or the editor is open keeps that capture', async (t) => {
  await start(t);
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
});

test('a capture error shows the error screen; "Close" leaves it', async (t) => {
  await start(t);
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
  await pressEscape();
  await waitFor(() => !captureShown(), { what: 'Escape in the selector' });
});

test('Escape closes the selector, the editor and the error screen', async (t) => {
  await start(t);
  await openSelector('shift+F1');
  await pressEscape();
  await waitFor(() => !captureShown(), { what: 'Escape in the selector' });

  await openSelector('shift+F1');
  await selectPatternRegion(50, 50, 200, 150);
  await editorImage();
  await waitFor(() => !panelShown(), { what: 'the panel to hide' });
  await pressEscape();
  await waitFor(() => !captureShown() && panelShown(), { what: 'Escape in the editor' });

  await stuckCaptureError();
  xdo('windowactivate', '--sync', findWindow('Orvanta Capture').id);
  await pressEscape();
  await waitFor(() => !captureShown(), { what: 'Escape on the error screen' });
  await program.use('capture');
  assert.ok(await find({ css: '[data-view="capture-idle"]' }));
});

test('the editor draws every kind of mark on a fullscreen capture', async (t) => {
  await start(t);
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
      await strokeScreen(points.map((p) => image.at(...p)));
    }
    if (tool.includes('bubble')) {
      await waitForElement({ css: 'textarea' }, 'the bubble text field');
      await typeIntoField(tool.startsWith('Round') ? 'Round' : 'Hello there');
      await pageKey('Return', 'Enter');
      await waitFor(async () => !(await find({ css: 'textarea' })), { what: 'the bubble text' });
    }
  }
  await clickElement({ button: 'Blue' });
  await clickElement({ button: 'Text (T)' });
  await clickScreen(...image.at(360, 640));
  await waitForElement({ css: 'textarea' }, 'the text field');
  await typeIntoField('Text mark');
  await pageKey('Return', 'Enter');
  await waitFor(async () => !(await find({ css: 'textarea' })), { what: 'the text' });
  await clickElement({ button: 'Numbered step (N)' });
  for (const x of [720, 800, 880]) await clickScreen(...image.at(x, 660));
  await clickElement({ button: 'Select / move / delete (V)' });
  await clickScreen(...image.at(360, 300));

  await clickElement({ button: 'Copy to clipboard (Ctrl+C)' });
  await waitFor(async () => (await find({ css: '[role="status"]' }))?.text === 'Copied to clipboard!', {
    what: 'the copied status',
  });
  const copied = readClipboardPng();
  assert.deepEqual([copied.width, copied.height], [1920, 1080]);
  assert.deepEqual(px(copied, 360, 300), RED, 'the rectangle, without the selection frame');
  assert.ok(countColour(copied, { x: 700, y: 640, w: 40, h: 40 }, [0x3b, 0x82, 0xf6], 10) > 600, 'a blue step disc');

  // The X screen (the image is painted natively beneath the page): the
  // capture scaled to fit, its pattern cells' colours where no mark is, and
  // the marks over it. Grabbed once the copy has its pixels: the grab
  // replaces the stored capture.
  const png = await grabScreen(program);
  fs.mkdirSync(SHOT_DIR, { recursive: true });
  fs.writeFileSync(path.join(SHOT_DIR, 'capture-editor-every-mark.png'), png);
  const screen = decodePng(png);
  const onScreen = (x, y) => image.at(x, y).map(Math.round);
  // Cell centres of the pattern window, away from the marks.
  for (const [x, y] of [[20, 20], [700, 20], [20, 460], [340, 500]]) {
    assert.deepEqual(px(screen, ...onScreen(origin.x + x, origin.y + y)), patternAt(x, y), `the pattern at ${x},${y}`);
  }
  const [left, top] = onScreen(400, 220);
  const [right] = onScreen(580, 220);
  assert.ok(countColour(screen, { x: left, y: top - 4, w: right - left, h: 9 }, RED) > (right - left) * 2, 'the red rectangle over it');
  await pageKey('Escape'); // clears the selection
  await pageKey('Escape'); // closes the editor
  await waitFor(() => !captureShown() && panelShown(), { what: 'the editor to close' });
});

test("the editor's own copy of the frozen screen is, pixel for pixel, what the native layer showed", async (t) => {
  await start(t);
  pressKeys('shift+F3');
  await waitFor(captureShown, { what: 'the capture window' });
  await program.use('capture');
  // Once the page shows its copy, the native layer has ended.
  const copy = await waitForElement({ css: '[data-part="frozen-copy"][data-stage="copy"]' }, "the page's copy");
  const win = findWindow('Orvanta Capture');
  const place = { x: win.x + copy.left, y: win.y + copy.top, w: copy.width, h: copy.height };
  assert.ok(place.w > 1000 && place.h > 500, JSON.stringify(place));
  // What the layer paints over that place, asked for as the page asks.
  const layer = await program.session.executeAsync(
    `const [w, h, done] = arguments;
     fetch('orvanta://ipc/' + encodeURIComponent('plugin:window|layer_image_png'), {
       method: 'POST', body: JSON.stringify({ width: w, height: h }), headers: { 'Content-Type': 'application/json' },
     }).then((r) => r.arrayBuffer()).then((b) => {
       let s = ''; const bytes = new Uint8Array(b);
       for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
       done(btoa(s));
     }, (e) => done(String(e)));`,
    [place.w, place.h],
  );
  const painted = decodePng(Buffer.from(layer, 'base64'));
  const shown = decodePng(await grabScreen(program, place));
  assert.deepEqual([shown.width, shown.height], [painted.width, painted.height]);
  let differ = 0;
  for (let i = 0; i < shown.pixels.length; i += 4)
    for (let c = 0; c < 3; c++) if (shown.pixels[i + c] !== painted.pixels[i + c]) differ++;
  assert.equal(differ, 0, 'channels that differ between the screen and the layer');
  await pageKey('Escape');
  await waitFor(() => !captureShown(), { what: 'the editor to close' });
});

test('scroll capture: the selector and the banner say it scrolls by itself; Escape cancels it', async (t) => {
  await start(t);
  // Over the pattern window, until the test ends; a page no capture reaches
  // the end of, so it still scrolls when Escape is pressed, however loaded
  // the machine.
  const { child: page, origin: pageOrigin } = await showTool(SCROLL_TOOL, [300, 160, 640, 500, 1000000], 'scroll_page');
  t.after(() => closeTool(page));
  await openSelector('shift+F2');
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
});

test('scroll capture that reaches the bottom opens the editor with the result', async (t) => {
  await start(t);
  // A page that scrolls for a while (some 115 steps), so that the banner is
  // still up when it is read on two loaded cores: a shorter one was seen to
  // reach its bottom before the test got to the banner.
  const pageHeight = 6000;
  const { child: page, origin: pageOrigin } = await showTool(
    SCROLL_TOOL,
    [300, 160, 640, 500, pageHeight],
    'scroll_page',
  );
  t.after(() => closeTool(page));
  await openSelector('ctrl+F2');
  const region = { x: pageOrigin.x + 20, y: pageOrigin.y + 30, w: 400, h: 240 };
  await dragScreen([region.x, region.y], [region.x + region.w, region.y + region.h]);
  await waitFor(() => findWindow('Orvanta Scroll Capture')?.mapped, { what: 'the scroll banner' });
  await program.use('scrollBanner');
  assert.match(await bannerText(), /Press ⌃F2to stop early/);
  await program.use('capture');
  const image = await waitFor(() => find({ css: '[data-part="overlay-canvas"]' }), { timeout: 60000, what: 'the editor' });
  // Page rows from 30: the region's rows with the page at its top, down to
  // its rows with the page scrolled to the bottom (page height - 500 rows
  // further).
  assert.deepEqual(image.natural, [region.w, pageHeight - (500 - 240 - 30) - 30]);
  assert.match(program.log(), /\[scroll\/mac\] bottom reached/);
  await waitFor(() => !panelShown(), { what: 'the panel to hide for the editor' });
  await pressEscape();
  await waitFor(() => !captureShown() && panelShown(), { what: 'the editor to close' });
});

// The first frame of a scroll capture must be the page, not the selector's
// frozen screen over it: that shows the same page but for the selection's
// outline, and a first frame grabbed from it matches no other.
for (const { name, pageArgs, holdShift } of [
  // The shortcut's Shift kept down through the drag: the selector's window
  // waits for it to come up before it hides (half a second at most).
  { name: 'a key still held when the capture starts', pageArgs: [], holdShift: true },
  // A page that draws what was covered only 800 ms after it is uncovered
  // (a browser that stopped drawing while the frozen screen covered it):
  // until then the screen keeps the selector's picture.
  { name: 'a page slow to draw itself again once uncovered', pageArgs: ['--late-expose', 800], holdShift: false },
]) {
  test(`scroll capture, ${name}: the first frame is the page, not the selector over it`, async (t) => {
    await start(t);
    const pageHeight = 2000;
    const dump = path.join(makeTempDir(), 'page.ppm');
    execFileSync(SCROLL_TOOL, ['0', '0', '640', '1', String(pageHeight), '--dump', dump]);
    const truth = readPpm(dump);
    const { child: page, origin: pageOrigin } = await showTool(
      SCROLL_TOOL,
      [300, 160, 640, 500, pageHeight, ...pageArgs],
      'scroll_page',
    );
    t.after(() => closeTool(page));
    await openSelector('shift+F2');
    if (holdShift) {
      xdo('keydown', 'Shift_L');
      t.after(() => xdo('keyup', 'Shift_L'));
    }
    const region = { x: pageOrigin.x + 20, y: pageOrigin.y + 30, w: 400, h: 240 };
    const before = program.log().length;
    await dragScreen([region.x, region.y], [region.x + region.w, region.y + region.h]);
    await waitFor(() => /\[scroll\/mac\] frame 0 /.test(program.log().slice(before)), { what: 'the first frame' });
    if (holdShift) xdo('keyup', 'Shift_L');
    await program.use('capture');
    await waitFor(() => find({ css: '[data-part="overlay-canvas"]' }), { timeout: 60000, what: 'the editor' });
    const answer = await program.invoke('get_capture_bytes');
    const image = decodePng(Buffer.from(answer.base64, 'base64'));
    assert.deepEqual([image.width, image.height], [region.w, pageHeight - (500 - 240 - 30) - 30]);
    assert.doesNotMatch(program.log().slice(before), /after a gap/);
    for (let y = 0; y < image.height; y++) assert.ok(rowsEqual(image, y, 0, truth, 30 + y, 20, region.w), `row ${y}`);
    await pressEscape();
    await waitFor(() => !captureShown() && panelShown(), { what: 'the editor to close' });
  });
}

test(
  'the first key press after the capture window is shown again reaches the page',
  async (t) => {
    await start(t);
    await openSelector('shift+F1');
    await pressEscape();
    await waitFor(() => !captureShown(), { what: 'the selector to close' });
    await openSelector('shift+F1');
    await program.session.execute(
      "window.__keys = []; window.addEventListener('keydown', (e) => window.__keys.push(e.key), true);",
    );
    xdo('key', 'b');
    const keys = await waitFor(async () => {
      const seen = await program.session.execute('return window.__keys');
      return seen.length > 0 && seen;
    }, { what: 'the key to reach the page' });
    await pressEscape();
    await waitFor(() => !captureShown(), { what: 'the selector to close' });
    assert.deepEqual(keys, ['b']);
  },
);
