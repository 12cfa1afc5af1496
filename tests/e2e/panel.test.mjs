// The docked panel on the real program: docking to the work area and moving
// sides, collapse and expand, instant captures into the active pouchel or the
// clipboard, pasting a clipboard image, themes that survive a restart, and
// rebinding and resetting the capture shortcuts.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { makeTempDir, programFor, waitFor } from './lib/program.mjs';
import { findWindow, pressKeys, run, screenSize } from './lib/x11.mjs';
import { decodePng } from './lib/images.mjs';
import {
  blurAll,
  click,
  clipboardPng,
  focusPanel,
  isPng,
  makePng,
  offerClipboard,
  press,
  recordCalls,
  recordedCalls,
  recordTexts,
  seedRecord,
  storedRecord,
  texts,
  typeText,
  waitForElements,
  waitForRecord,
  waitForShown,
  waitForText,
} from './lib/panel.mjs';
import { waitForBindings } from './lib/bindings.mjs';

const PANEL_WIDTH = 210;
const STRIP_WIDTH = 20;
const BOTTOM_GAP = 2;
// A work area smaller than the screen, as a top bar would leave it.
const WORK_AREA = { x: 0, y: 40, width: 1920, height: 1000 };

let program;
let dataHome;
let shots;
let savedWorkArea;

const panelWindow = () => findWindow('Orvanta');

function waitForGeometry(expected, what) {
  return waitFor(
    () => {
      const w = panelWindow();
      return w && w.mapped && Object.entries(expected).every(([k, v]) => w[k] === v) ? w : null;
    },
    { what: `${what} (now ${JSON.stringify(panelWindow())})` },
  );
}

const expanded = (side) => ({
  x: side === 'right' ? WORK_AREA.x + WORK_AREA.width - PANEL_WIDTH : WORK_AREA.x,
  y: WORK_AREA.y,
  width: PANEL_WIDTH,
  height: WORK_AREA.height - BOTTOM_GAP,
});
const collapsed = (side) => ({
  x: side === 'right' ? WORK_AREA.x + WORK_AREA.width - STRIP_WIDTH : WORK_AREA.x,
  y: WORK_AREA.y,
  width: STRIP_WIDTH,
  height: WORK_AREA.height - BOTTOM_GAP,
});

async function openSettings() {
  if ((await program.session.findAll('.settings-menu')).length === 0) await click(program, '[data-testid=settings-button]');
  await waitForElements(program, '.settings-menu', 1);
}

/** Clicks a binding's recorder, scrolled wholly into the menu's view first:
 *  WebDriver takes the middle of the part inside the window, which for a
 *  recorder cut by the menu's lower edge lies outside the menu. */
async function clickRecorder(binding) {
  const css = `[data-binding=${binding}]`;
  await waitForElements(program, css);
  await program.session.execute('document.querySelector(arguments[0]).scrollIntoView({ block: "nearest" });', [css]);
  await click(program, css);
}

async function closeSettings() {
  if ((await program.session.findAll('.settings-menu')).length === 1) await click(program, '[data-testid=settings-button]');
  await waitForElements(program, '.settings-menu', 0);
}

// A toggle holds a guard until a moment after it ends (a toggle inside it is
// dropped); the panel shows it as data-toggle-guard.
const guardReleased = () => waitForElements(program, '.panel:not([data-toggle-guard])', 1);

async function waitCollapsed(side) {
  await waitForGeometry(collapsed(side), `the ${side} strip`);
  await waitForElements(program, '[data-testid=collapsed-bar]', 1);
  await guardReleased();
}

async function waitExpanded(side) {
  await waitForGeometry(expanded(side), `the expanded panel on the ${side}`);
  await waitForElements(program, '.panel-header', 1);
  // The content fades in as the expand ends.
  await waitForElements(program, '.collapse-content.faded', 0);
  await guardReleased();
}

/** A program of the test's own on a fresh data folder with one pouchel,
 *  "Shots" (p1), active or not; toasts are recorded from the start. */
async function start(t, { active = false } = {}) {
  dataHome = makeTempDir('orvanta-panel-');
  shots = path.join(dataHome, 'Shots');
  fs.mkdirSync(shots);
  seedRecord(dataHome, { pouchels: [{ id: 'p1', name: 'Shots', path: shots }], activePouchelId: active ? 'p1' : null });
  await restart(t);
}

/** A new program on the test's data folder. */
async function restart(t) {
  program = await programFor(t, { dataHome });
  await waitForBindings(program);
  await waitForElements(program, '.panel[data-theme]', 1);
  await recordTexts(program, '.toast');
  await recordTexts(program, '.status-strip');
}

before(() => {
  savedWorkArea = run('xprop', ['-root', '-notype', '_NET_WORKAREA']).split('=')[1].trim();
  const { x, y, width, height } = WORK_AREA;
  run('xprop', ['-root', '-format', '_NET_WORKAREA', '32c', '-set', '_NET_WORKAREA', `${x},${y},${width},${height}`]);
});
after(() => {
  run('xprop', ['-root', '-format', '_NET_WORKAREA', '32c', '-set', '_NET_WORKAREA', savedWorkArea.replace(/\s/g, '')]);
});

test('the panel docks to the right edge of the work area and moves to the left and back', async (t) => {
  await start(t);
  assert.equal((await program.session.findAll('.panel-loading')).length, 0);
  await waitForGeometry(expanded('right'), 'docked right');
  // Flush with the edge: a pointer resting on the screen's last column is
  // over the panel (hover mode would otherwise collapse it under the pointer).
  run('xdotool', ['mousemove', String(WORK_AREA.x + WORK_AREA.width - 1), '500']);
  assert.equal((await program.invoke('is_cursor_in_window')).value, true);

  await openSettings();
  await click(program, '.side-button[data-side=left]');
  await waitForGeometry(expanded('left'), 'docked left');
  assert.deepEqual(await texts(program, '.side-button.is-current'), ['◄ Left']);
  await waitForRecord(program, (r) => r.panelSide === 'left', 'panelSide left');

  await click(program, '.side-button[data-side=right]');
  await waitForGeometry(expanded('right'), 'docked right again');
  await waitForRecord(program, (r) => r.panelSide === 'right', 'panelSide right');
  await closeSettings();
});

test('the collapse button and the strip collapse and expand the panel', async (t) => {
  await start(t);
  await waitExpanded('right');
  await click(program, '[data-testid=collapse-button]');
  await waitCollapsed('right');
  const [bar] = await program.session.findAll('.collapsed-bar');
  assert.equal(await program.session.attribute(bar, 'title'), 'Expand Orvanta');
  assert.deepEqual(await texts(program, '.collapsed-bar'), ['◀']);
  assert.equal((await program.session.findAll('.section-slot')).length, 0, 'no sections while collapsed');

  await program.session.click(bar);
  await waitExpanded('right');
  assert.equal((await program.session.findAll('.section-slot')).length, 3);
});

test('the toggle hotkey collapses and expands the panel', async (t) => {
  await start(t);
  await waitExpanded('right');
  const before = program.log().length;
  pressKeys('shift+Escape');
  await waitCollapsed('right');
  assert.match(program.log().slice(before), /\[capture\] ⌨ pressed raw='shift\+Escape'/);
  pressKeys('shift+Escape');
  await waitExpanded('right');
});

/** The ICCCM state the window manager gives the panel: "Normal" or "Iconic". */
function panelWmState() {
  const w = panelWindow();
  if (!w) return null;
  const out = run('xprop', ['-id', w.id, 'WM_STATE']);
  return out.match(/window state: (\w+)/)?.[1] ?? null;
}

test('the toggle hotkey brings a minimised panel back as it was', async (t) => {
  await start(t);
  await waitExpanded('right');
  await waitForElements(program, '[data-testid=minimize-button]');
  // Clicked from the page: WebDriver's own click waits for the page's next
  // frame, which a window iconified by that click may never draw.
  await program.session.execute("document.querySelector('[data-testid=minimize-button]').click()");
  await waitFor(() => panelWmState() === 'Iconic' && !panelWindow().mapped, { what: 'the panel minimised' });
  const before = program.log().length;
  pressKeys('shift+Escape');
  await waitFor(() => panelWmState() === 'Normal', { what: 'the panel back from minimised' });
  await waitExpanded('right');
  assert.match(program.log().slice(before), /panel was minimised — brought back/);
  // The next press toggles as usual.
  pressKeys('shift+Escape');
  await waitCollapsed('right');
  pressKeys('shift+Escape');
  await waitExpanded('right');
});

test('an instant capture without an active pouchel goes to the clipboard only', async (t) => {
  await start(t);
  const text = path.join(dataHome, 'clip.txt');
  fs.writeFileSync(text, 'not an image');
  const xclip = await offerClipboard(text);
  t.after(() => xclip.kill());
  const before = program.log().length;
  pressKeys('ctrl+F3');
  await waitForShown(program, '.toast', 'Copied to clipboard — no active pouchel to save to');
  assert.match(program.log().slice(before), /\[capture\] ⌨ pressed raw='control\+F3'/);
  assert.equal((await program.session.findAll('[role=dialog]')).length, 0, 'no dialog');
  const png = await waitFor(() => clipboardPng(), { what: 'an image on the clipboard' });
  assert.ok(isPng(png), 'the clipboard holds a PNG');
  const image = decodePng(png);
  assert.deepEqual([image.width, image.height], [screenSize().width, screenSize().height]);
  assert.deepEqual(fs.readdirSync(shots), []);
});

async function activate(id) {
  await click(program, `[data-testid=pouchel-row][data-pouchel-id=${id}]`);
  await waitForElements(program, `[data-testid=pouchel-row][data-pouchel-id=${id}][data-active=true]`, 1);
  await waitForRecord(program, (r) => r.activePouchelId === id, `active pouchel ${id}`);
}

test('an instant capture with an active pouchel asks for a name and saves a free one', async (t) => {
  await start(t);
  await activate('p1');
  fs.writeFileSync(path.join(shots, 'shot.png'), 'taken');

  pressKeys('ctrl+F3');
  const [input] = await waitForElements(program, '[role=dialog] input[placeholder=Filename]', 1);
  assert.match(await program.session.execute('return document.activeElement.value'), /^screenshot-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d$/);
  assert.deepEqual(await texts(program, '.instant-file-kind'), ['INSTANT FILE · FULLSCREEN']);
  assert.ok(input);
  // The dialog has the focus with its text selected: typing replaces it.
  await waitFor(async () => await program.session.execute('return document.hasFocus()'), { what: 'the panel in front' });
  typeText('shot');
  press('Return');

  await waitForShown(program, '.toast', 'Saved shot (1).png to Shots');
  assert.equal((await program.session.findAll('[role=dialog]')).length, 0);
  const saved = fs.readFileSync(path.join(shots, 'shot (1).png'));
  assert.equal(fs.readFileSync(path.join(shots, 'shot.png'), 'utf8'), 'taken', 'the existing file is kept');
  const image = decodePng(saved);
  assert.deepEqual([image.width, image.height], [screenSize().width, screenSize().height]);
  const copied = decodePng(clipboardPng());
  assert.ok(Buffer.from(copied.pixels).equals(Buffer.from(image.pixels)), 'the same image is on the clipboard');
});

test('two quick instant captures save two files, and the panel\'s dialog is in neither', async (t) => {
  await start(t, { active: true });
  await waitExpanded('right');
  const before = program.log().length;
  // Both presses at once: the second comes while the first is captured.
  run('xdotool', ['key', '--clearmodifiers', 'ctrl+F3', 'ctrl+F3']);
  await waitFor(() => (program.log().slice(before).match(/\[native\/mac\] captured/g) ?? []).length === 2, {
    what: 'two captures',
  });
  // The second is captured after the first (queued when it came while the
  // first was under way), never refused.
  assert.doesNotMatch(program.log().slice(before), /Capture busy|ignored/);

  // The panel left the screen for the second grab and came back.
  await waitFor(() => findWindow('Orvanta')?.mapped, { what: 'the panel back on screen' });
  for (const name of ['first', 'second']) {
    await waitForElements(program, '[role=dialog] input[placeholder=Filename]', 1);
    await focusPanel(program);
    await waitFor(() => program.session.execute('return document.activeElement.placeholder === "Filename"'), {
      what: 'the name field focused',
    });
    press('ctrl+a');
    typeText(name);
    press('Return');
    await waitFor(() => fs.existsSync(path.join(shots, `${name}.png`)), { what: `${name}.png saved` });
  }
  await waitForShown(program, '.toast', 'Saved second.png to Shots');
  await waitForElements(program, '[role=dialog]', 0);
  const first = decodePng(fs.readFileSync(path.join(shots, 'first.png')));
  const second = decodePng(fs.readFileSync(path.join(shots, 'second.png')));

  // The second shot was grabbed after the first one's dialog had come up: the
  // panel (and so its dialog) is out of it; the desktop shows there instead.
  const panel = expanded('right');
  const desktop = [0x2e, 0x34, 0x40];
  let plain = 0;
  let total = 0;
  for (let y = panel.y; y < panel.y + panel.height; y += 7) {
    for (let x = panel.x; x < panel.x + panel.width; x += 7) {
      const i = (y * second.width + x) * 4;
      total += 1;
      if (second.pixels[i] === desktop[0] && second.pixels[i + 1] === desktop[1] && second.pixels[i + 2] === desktop[2]) plain += 1;
    }
  }
  assert.ok(plain / total > 0.98, `the panel's place in the second shot is the desktop (${plain}/${total})`);
  assert.deepEqual([first.width, first.height], [second.width, second.height]);
  await waitFor(() => findWindow('Orvanta')?.mapped, { what: 'the panel back on screen' });
});

test('an instant capture while collapsed expands for the dialog and collapses again on Escape', async (t) => {
  await start(t, { active: true });
  await waitExpanded('right');
  await click(program, '[data-testid=collapse-button]');
  await waitCollapsed('right');
  const files = fs.readdirSync(shots).sort();

  pressKeys('ctrl+F3');
  await waitForElements(program, '[role=dialog] input[placeholder=Filename]', 1);
  await waitForGeometry(expanded('right'), 'expanded for the dialog');
  await waitFor(async () => await program.session.execute('return document.hasFocus()'), { what: 'the panel in front' });
  // The collapse that follows is a toggle too, dropped while the guard of
  // the expand is held.
  await guardReleased();
  press('Escape');
  await waitForElements(program, '[role=dialog]', 0);
  await waitCollapsed('right');
  assert.deepEqual(fs.readdirSync(shots).sort(), files, 'nothing saved');

  await click(program, '[data-testid=collapsed-bar]');
  await waitExpanded('right');
});

test('the paste key saves a clipboard image into the active pouchel', async (t) => {
  await start(t, { active: true });
  const source = path.join(dataHome, 'pattern.png');
  fs.writeFileSync(source, makePng(64, 48, (x, y) => [x * 4, y * 5, 200]));
  const xclip = await offerClipboard(source, 'image/png');
  t.after(() => xclip.kill());

  await focusPanel(program);
  await blurAll(program);
  press('ctrl+v');
  await waitForElements(program, '[role=dialog][aria-label="Save screenshot"]', 1);
  assert.deepEqual(await texts(program, '[role=dialog] .file-name-target'), ['→ Shots']);
  assert.match(
    await program.session.execute('return document.activeElement.value'),
    /^screenshot-\d{4}-\d\d-\d\d-\d{6}$/,
  );
  typeText('pasted');
  press('Return');

  await waitForShown(program, '.status-strip', 'Saved pasted.png to Shots');
  await waitForElements(program, '[role=dialog]', 0);
  const saved = decodePng(fs.readFileSync(path.join(shots, 'pasted.png')));
  const offered = decodePng(fs.readFileSync(source));
  assert.deepEqual([saved.width, saved.height], [64, 48]);
  assert.ok(Buffer.from(saved.pixels).equals(Buffer.from(offered.pixels)), 'the same image');
});

test('a chosen theme is applied at once and survives a restart', async (t) => {
  await start(t);
  await openSettings();
  await click(program, '[data-theme-id=classic]');
  await waitForElements(program, '.panel[data-theme=classic]', 1);
  assert.equal(await program.session.execute('return document.documentElement.dataset.theme'), 'classic');
  const [row] = await program.session.findAll('[data-theme-id=classic]');
  assert.equal(await program.session.attribute(row, 'aria-selected'), 'true');
  assert.equal((await program.session.findAll('.settings-menu')).length, 1, 'the menu stays open');
  await waitForRecord(program, (r) => r.themeId === 'classic', 'themeId classic');

  await program.stop();
  await restart(t);
  await waitForElements(program, '.panel[data-theme=classic]', 1);
  await openSettings();
  const [current] = await program.session.findAll('[data-theme-id][aria-selected=true]');
  assert.equal(await program.session.attribute(current, 'data-theme-id'), 'classic');
  await click(program, '[data-theme-id=default]');
  await waitForRecord(program, (r) => r.themeId === 'default', 'themeId default');
  await closeSettings();
});

const PUSH_ORDER = [
  'region_editor',
  'scroll_editor',
  'fullscreen_editor',
  'window_editor',
  'region_instant',
  'scroll_instant',
  'fullscreen_instant',
  'window_instant',
  'toggle_panel',
];

test('a recorded binding is stored, pushed with the other eight, and replaces the old hotkey', async (t) => {
  await start(t);
  await openSettings();
  await recordCalls(program);
  await clickRecorder('toggle_panel');
  await waitForElements(program, '[data-binding=toggle_panel].is-recording', 1);
  assert.deepEqual(await texts(program, '[data-binding=toggle_panel]'), ['Press keys…']);
  await program.waitForLog('[capture] shortcuts suspended for rebind');

  await focusPanel(program);
  press('ctrl+shift+y');
  await waitForElements(program, '[data-binding=toggle_panel].is-recording', 0);
  // Shown once the native side has accepted it (the old one meanwhile).
  await waitForText(program, '[data-binding=toggle_panel]', 'Ctrl+Shift+Y');
  assert.deepEqual(await texts(program, '[data-binding=toggle_panel]'), ['Ctrl+Shift+Y']);
  await waitForRecord(program, (r) => r.togglePanelShortcut === 'Ctrl+Shift+Y', 'the new toggle binding');
  await program.waitForLog('[capture] shortcut updated: Ctrl+Shift+Y (key=control+shift+y)');
  await program.waitForLog('[capture] shortcuts resumed');

  // The recorder has the native side check the combination first; once it
  // is stored, all nine are pushed.
  const calls = await waitFor(
    async () => {
      const made = await recordedCalls(program, 'set_capture_shortcut');
      return made.length >= 10 ? made : null;
    },
    { what: 'the check and nine set_capture_shortcut calls' },
  );
  assert.deepEqual(calls[0].args, { mode: 'toggle_panel', shortcut: 'Ctrl+Shift+Y' });
  const pushed = calls.slice(1);
  assert.deepEqual(
    pushed.map((c) => c.args.mode),
    PUSH_ORDER,
  );
  assert.deepEqual(pushed.map((c) => c.args.shortcut), [
    'Shift+F1',
    'Shift+F2',
    'Shift+F3',
    'Shift+F4',
    'Ctrl+F1',
    'Ctrl+F2',
    'Ctrl+F3',
    'Ctrl+F4',
    'Ctrl+Shift+Y',
  ]);
  await closeSettings();

  // The old combination is no longer grabbed: the key goes to the page and
  // the handler never sees it; the new one toggles. X delivers the two
  // presses in order, so once the second is logged the first would be too.
  const before = program.log().length;
  pressKeys('shift+Escape');
  pressKeys('ctrl+shift+y');
  await waitCollapsed('right');
  const lines = program.log().slice(before);
  assert.match(lines, /\[capture\] ⌨ pressed raw='\S+' lookup-key='control\+shift\+y'/);
  assert.doesNotMatch(lines, /lookup-key='shift\+escape'/);
  pressKeys('ctrl+shift+y');
  await waitExpanded('right');
});

/** Records a binding through its recorder in the open menu. */
async function rebind(binding, keys) {
  await clickRecorder(binding);
  await waitForElements(program, `[data-binding=${binding}].is-recording`, 1);
  await focusPanel(program);
  press(keys);
  await waitForElements(program, `[data-binding=${binding}].is-recording`, 0);
}

test('a combination the native side refuses keeps the old binding and says why', async (t) => {
  await start(t);
  await openSettings();
  const cases = [
    ['a', "shortcut 'A' needs a modifier (Ctrl, Alt, Shift or Super) unless it is a function key"],
    ['shift+F2', "shortcut 'Shift+F2' is already bound to Scroll (With editor)"],
  ];
  for (const [keys, refusal] of cases) {
    await rebind('region_editor', keys);
    await waitForText(program, '[data-refused-binding=region_editor]', refusal);
    assert.deepEqual(await texts(program, '[data-binding=region_editor]'), ['Shift+F1']);
  }
  await program.waitForLog('[capture] shortcuts resumed');
  await closeSettings();
  // Nothing refused is stored: the fresh record holds the default or no binding at all.
  assert.equal(storedRecord(program).captureShortcuts?.region_editor ?? 'Shift+F1', 'Shift+F1');

  // "a" is no global shortcut: typed into the page it stays a letter, and
  // the old binding still opens the selector.
  await focusPanel(program);
  const before = program.log().length;
  press('a');
  press('shift+F1');
  await program.use('capture');
  await waitForElements(program, '[data-part="region-selector"]', 1);
  assert.doesNotMatch(program.log().slice(before), /pressed raw='KeyA'/);
  await program.invoke('close_capture_window');
  await program.use('main');
});

test('"Reset defaults" shows and stores the native defaults: the documented function keys', async (t) => {
  await start(t);
  await openSettings();
  // A binding off its default first, so the reset has something to do.
  await rebind('region_editor', 'ctrl+alt+1');
  await waitForRecord(program, (r) => r.captureShortcuts?.region_editor === 'Ctrl+Alt+1', 'the rebound region_editor');
  await recordCalls(program);
  await click(program, '.capture-reset');
  const defaults = {
    region_editor: 'Shift+F1',
    scroll_editor: 'Shift+F2',
    fullscreen_editor: 'Shift+F3',
    window_editor: 'Shift+F4',
    region_instant: 'Ctrl+F1',
    scroll_instant: 'Ctrl+F2',
    fullscreen_instant: 'Ctrl+F3',
    window_instant: 'Ctrl+F4',
    toggle_panel: 'Shift+Escape',
  };
  await waitFor(
    async () => {
      for (const [binding, accelerator] of Object.entries(defaults)) {
        const [text] = await texts(program, `[data-binding=${binding}]`);
        if (text !== accelerator) return false;
      }
      return true;
    },
    { what: 'the nine defaults in the recorders' },
  );
  const record = await waitForRecord(
    program,
    (r) => r.togglePanelShortcut === 'Shift+Escape' && r.captureShortcuts?.region_editor === 'Shift+F1',
    'the reset bindings',
  );
  const { toggle_panel, ...capture } = defaults;
  assert.deepEqual(record.captureShortcuts, capture);
  await program.waitForLog('[capture] shortcuts reset to defaults');
  // The native map holds the same nine.
  assert.deepEqual((await program.invoke('get_capture_shortcuts')).value, defaults);
  await waitFor(async () => (await recordedCalls(program, 'set_capture_shortcut')).length === 9, {
    what: 'the nine bindings pushed again',
  });
  await closeSettings();

  const before = program.log().length;
  pressKeys('shift+Escape');
  await waitCollapsed('right');
  assert.match(program.log().slice(before), /pressed raw='shift\+Escape'/);
  pressKeys('shift+Escape');
  await waitExpanded('right');
  assert.equal(storedRecord(program).togglePanelShortcut, toggle_panel);
});
