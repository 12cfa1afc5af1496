// The panel's four sections on the real program: tasks kept in orvanta.json,
// pouchels linked and created through the system folder picker, renamed,
// re-iconed, opened and filled by a real drag from another program, a note
// saved into the active pouchel, and shell commands run in the Terminal.
// Each test has a program of its own, started on the record it needs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { makeTempDir, sleep, programFor, tool, waitFor } from './lib/program.mjs';
import { findWindow, focusedWindow, run } from './lib/x11.mjs';
import {
  click,
  focusPanel,
  glide,
  moveTo,
  pointerClick,
  press,
  recordTexts,
  screenPoint,
  screenshot,
  seedRecord,
  sinceLastClick,
  storedRecord,
  texts,
  transitionsSettled,
  typeText,
  visibleWindow,
  waitForElements,
  waitForRecord,
  waitForShown,
  waitForText,
} from './lib/panel.mjs';
import { waitForBindings } from './lib/bindings.mjs';

let program;
let dataHome;
let places; // folders the tests link, create and fill
let openedLog; // what the fake xdg-open was asked to open

const row = (id) => `[data-testid=pouchel-row][data-pouchel-id="${id}"]`;
const taskRow = (id) => `[data-testid=task-row][data-task-id="${id}"]`;

/** A program of the test's own on a fresh data folder with the folders
 *  places/Docs and places/Projects; `record(places)` adds to the stored record. */
async function start(t, record = () => ({})) {
  dataHome = makeTempDir('orvanta-sections-');
  places = path.join(dataHome, 'places');
  fs.mkdirSync(path.join(places, 'Docs'), { recursive: true });
  fs.mkdirSync(path.join(places, 'Projects'), { recursive: true });
  // "Opening" a folder starts xdg-open from the search path; this one only
  // writes down what it was given.
  const bin = path.join(dataHome, 'bin');
  openedLog = path.join(dataHome, 'opened.txt');
  fs.mkdirSync(bin);
  fs.writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$*" >> '${openedLog}'\n`, { mode: 0o755 });
  seedRecord(dataHome, { showTerminal: true, pouchels: [], activePouchelId: null, ...record(places) });
  program = await programFor(t, { dataHome, env: { PATH: `${bin}:${process.env.PATH}` } });
  await waitForBindings(program);
  await waitForElements(program, '.section-slot', 4);
  await focusPanel(program);
}

/** Two pouchels as the chooser test leaves them: Docs, and Quarterly (the
 *  folder Projects/Reports), which is active. */
function twoPouchels(places) {
  const reports = path.join(places, 'Projects', 'Reports');
  fs.mkdirSync(reports, { recursive: true });
  return {
    pouchels: [
      { id: 'docs', name: 'Docs', path: path.join(places, 'Docs') },
      { id: 'reports', name: 'Quarterly', path: reports },
    ],
    activePouchelId: 'reports',
  };
}

/** Clicks a text field with the real pointer and types into it. */
async function typeInto(css, text, { replace = false } = {}) {
  await pointerClick(program, css);
  await waitFor(async () => program.session.execute('return document.activeElement.matches(arguments[0])', [css]), {
    what: `focus in ${css}`,
  });
  if (replace) press('ctrl+a');
  typeText(text);
}

// Presses that follow a click within GTK's double-click time (400 ms, and
// as far as 5 px away) continue its series (the page sees click counts 3
// and 4, and no double-click), so a double-click waits that long after the
// test's click before. There is no event for the end of that time.
const DOUBLE_CLICK_GAP_MS = 800;

async function doubleClick(css) {
  await sleep(DOUBLE_CLICK_GAP_MS - sinceLastClick());
  await pointerClick(program, css, { count: 2 });
}

const storedTasks = () => (storedRecord(program)?.tasks ?? []).map((t) => [t.text, t.done]);
const shownTasks = () => texts(program, '[data-testid=task-row] [data-testid=task-text], [data-testid=task-edit-input]');

test('tasks: added, reordered, ticked, edited and deleted, and orvanta.json follows', async (t) => {
  await start(t);
  for (const text of ['  Alpha  ', 'Beta', 'Gamma']) {
    await typeInto('[data-testid=task-add-input]', text);
    press('Return');
  }
  await typeInto('[data-testid=task-add-input]', '   ');
  press('Return');
  await waitForRecord(program, (r) => r.tasks?.length === 3, 'three tasks');
  assert.deepEqual(storedTasks(), [['Alpha', false], ['Beta', false], ['Gamma', false]]);
  assert.equal(await program.session.execute('return document.activeElement.value'), '   ', 'a blank text stays');
  assert.deepEqual(await texts(program, '[data-testid=tasks-left]'), ['3 left']);
  const ids = Object.fromEntries(storedRecord(program).tasks.map((t) => [t.text, t.id]));

  // The page's own drag and drop, with the real pointer: Alpha dropped on
  // Gamma takes its place.
  const from = await screenPoint(program, `${taskRow(ids.Alpha)} [data-testid=task-text]`, 0.3);
  const to = await screenPoint(program, `${taskRow(ids.Gamma)} [data-testid=task-text]`, 0.3);
  await program.session.execute(
    "window.__dragStarted = false; document.addEventListener('dragstart', () => (window.__dragStarted = true), true);",
  );
  await moveTo(from);
  run('xdotool', ['mousedown', '1']);
  const started = { x: from.x, y: from.y + 12 };
  await glide(from, started, 4);
  await waitFor(() => program.session.execute('return window.__dragStarted'), { what: 'the drag to start' });
  await glide(started, to, 12);
  // The drop lands where the page last saw the drag: over Gamma.
  await waitForElements(program, `${taskRow(ids.Gamma)}.is-drop-target`, 1);
  run('xdotool', ['mouseup', '1']);
  await waitForRecord(program, (r) => r.tasks?.[2]?.text === 'Alpha', 'Alpha moved last');
  assert.deepEqual(storedTasks().map(([t]) => t), ['Beta', 'Gamma', 'Alpha']);
  assert.equal((await program.session.findAll('.task-row.is-drop-target')).length, 0, 'no row left highlighted');

  // A ticked task goes below the open ones on screen; its stored place stays.
  await click(program, `${taskRow(ids.Beta)} [data-testid=task-checkbox]`);
  await waitForRecord(program, (r) => r.tasks?.[0]?.done === true, 'Beta done');
  assert.deepEqual(storedTasks(), [['Beta', true], ['Gamma', false], ['Alpha', false]]);
  assert.deepEqual(await shownTasks(), ['Gamma', 'Alpha', 'Beta']);
  assert.deepEqual(await texts(program, '[data-testid=tasks-left]'), ['2 left']);

  // Editing: a double-click, new text, Enter; Escape keeps the old text.
  await doubleClick(`${taskRow(ids.Gamma)} [data-testid=task-text]`);
  await waitForElements(program, '[data-testid=task-edit-input]', 1);
  press('ctrl+a');
  typeText('Gamma ray');
  press('Return');
  await waitForRecord(program, (r) => r.tasks?.[1]?.text === 'Gamma ray', 'the edited text');
  await doubleClick(`${taskRow(ids.Alpha)} [data-testid=task-text]`);
  await waitForElements(program, '[data-testid=task-edit-input]', 1);
  typeText(' lost');
  press('Escape');
  await waitForElements(program, '[data-testid=task-edit-input]', 0);
  assert.deepEqual(await shownTasks(), ['Gamma ray', 'Alpha', 'Beta']);

  // Emptied by an edit, a task is deleted; "✕" deletes at once.
  await doubleClick(`${taskRow(ids.Alpha)} [data-testid=task-text]`);
  await waitForElements(program, '[data-testid=task-edit-input]', 1);
  press('ctrl+a');
  press('BackSpace');
  press('Return');
  await waitForRecord(program, (r) => r.tasks?.length === 2, 'Alpha deleted');
  await pointerClick(program, `${taskRow(ids.Beta)}`);
  await click(program, `${taskRow(ids.Beta)} [data-testid=task-delete]`);
  await waitForRecord(program, (r) => r.tasks?.length === 1, 'Beta deleted');
  assert.deepEqual(storedTasks(), [['Gamma ray', false]]);
  assert.deepEqual(await texts(program, '[data-testid=tasks-left]'), ['1 left']);
});

const CHOOSER = 'Select folder for pouchel';

/** Answers the GTK folder chooser the page opened: types the path and confirms. */
async function chooseFolder(folder) {
  const id = await waitFor(() => visibleWindow(CHOOSER), { what: 'the folder chooser' });
  execFileSync('xdotool', ['windowactivate', '--sync', id], { stdio: 'ignore' });
  await waitFor(() => focusedWindow() === id, { what: 'the folder chooser to have the focus' });
  press('ctrl+l');
  typeText(folder);
  press('Return');
  await waitFor(() => visibleWindow(CHOOSER) === null, { what: 'the folder chooser to close' });
  await focusPanel(program);
}

const storedPouchels = () => storedRecord(program)?.pouchels ?? [];

test('pouchels: linked and created through the folder chooser, renamed and re-iconed', async (t) => {
  await start(t);
  await click(program, '[data-testid=pouchel-add-button]');
  await click(program, '[data-testid=pouchel-link-button]');
  await chooseFolder(path.join(places, 'Docs'));
  const [docs] = await waitForRecord(program, (r) => r.pouchels?.length === 1, 'a linked pouchel').then((r) => r.pouchels);
  assert.deepEqual({ name: docs.name, path: docs.path }, { name: 'Docs', path: path.join(places, 'Docs') });
  assert.equal(storedRecord(program).activePouchelId, docs.id, 'the linked pouchel is active');
  await waitForElements(program, `${row(docs.id)}[data-active=true]`, 1);

  await click(program, '[data-testid=pouchel-add-button]');
  await click(program, '[data-testid=pouchel-create-button]');
  await typeInto('[data-testid=pouchel-new-folder-input]', '  Reports  ');
  press('Return');
  await chooseFolder(path.join(places, 'Projects'));
  const reports = (await waitForRecord(program, (r) => r.pouchels?.length === 2, 'a created pouchel')).pouchels[1];
  assert.deepEqual({ name: reports.name, path: reports.path }, { name: 'Reports', path: path.join(places, 'Projects', 'Reports') });
  assert.ok(fs.statSync(reports.path).isDirectory(), 'the folder exists on disk');
  assert.equal(storedRecord(program).activePouchelId, reports.id);
  await waitForElements(program, '[data-testid=pouchel-add-button]', 1);

  // Rename through the context menu; the folder keeps its name.
  await pointerClick(program, row(reports.id), { button: 3 });
  await click(program, '[data-testid=pouchel-menu-rename]');
  await waitForElements(program, '[data-testid=pouchel-rename-input]', 1);
  press('ctrl+a');
  typeText('Quarterly');
  press('Return');
  await waitForRecord(program, (r) => r.pouchels?.[1]?.name === 'Quarterly', 'the new name');
  assert.ok(fs.existsSync(path.join(places, 'Projects', 'Reports')), 'the folder is not renamed');
  assert.deepEqual(await texts(program, `${row(reports.id)} [data-testid=pouchel-name]`), ['Quarterly']);

  // An icon of its own, then back to the default one.
  await pointerClick(program, row(docs.id), { button: 3 });
  await click(program, '[data-testid=pouchel-menu-icon]');
  await click(program, '[data-testid=pouchel-context-menu] .folder-icon-cell[aria-label=Box]');
  await waitForRecord(program, (r) => r.pouchels?.[0]?.icon === '📦', 'the Box icon');
  await waitForElements(program, '[data-testid=pouchel-context-menu]', 0);
  assert.deepEqual(await texts(program, `${row(docs.id)} .pouchel-row__icon`), ['📦']);
  await pointerClick(program, row(docs.id), { button: 3 });
  await click(program, '[data-testid=pouchel-menu-icon]');
  await click(program, '[data-testid=pouchel-context-menu] .folder-icon-cell[aria-label="Use default icon"]');
  await waitForRecord(program, (r) => r.pouchels?.[0] && !('icon' in r.pouchels[0]), 'no icon member');
});

test('pouchels: a double press or "Open in Explorer" opens the folder with xdg-open', async (t) => {
  await start(t, twoPouchels);
  const [docs, reports] = storedPouchels();
  fs.rmSync(openedLog, { force: true });
  await doubleClick(row(docs.id));
  await waitFor(() => fs.existsSync(openedLog) && fs.readFileSync(openedLog, 'utf8') === `${docs.path}\n`, {
    what: 'xdg-open with the Docs folder',
  });
  await waitForRecord(program, (r) => r.activePouchelId === docs.id, 'the first press made Docs active');

  await pointerClick(program, row(reports.id), { button: 3 });
  await click(program, '[data-testid=pouchel-menu-open]');
  await waitFor(() => fs.readFileSync(openedLog, 'utf8') === `${docs.path}\n${reports.path}\n`, {
    what: 'xdg-open with the Reports folder',
  });
  await waitForElements(program, '[data-testid=pouchel-context-menu]', 0);
});

/** Starts a program offering `paths` for dragging; answers the centre of its window. */
async function dragSource(t, title, paths) {
  const source = spawn(tool('drag_source'), [title, '300', '300', ...paths], { stdio: 'ignore' });
  const exited = new Promise((resolve) => source.once('exit', resolve));
  // Gone, grabs and all, before the next test starts.
  t.after(async () => {
    source.kill();
    await exited;
  });
  const id = await waitFor(() => visibleWindow(title), { what: `the window ${title}` });
  const geometry = run('xdotool', ['getwindowgeometry', '--shell', id]);
  const field = (k) => Number(geometry.match(new RegExp(`${k}=(\\d+)`))[1]);
  return { title, at: { x: field('X') + Math.round(field('WIDTH') / 2), y: field('Y') + Math.round(field('HEIGHT') / 2) } };
}

/** A real XDND drag with the pointer: press on the source, move in steps,
 *  release over `target` once the page has had the drag there (the source
 *  sends a new position only when the last one was answered). */
async function dragTo(source, target) {
  await moveTo(source.at);
  run('xdotool', ['mousedown', '1']);
  const away = { x: source.at.x + 40, y: source.at.y };
  await glide(source.at, away, 4);
  await waitFor(() => visibleWindow(`${source.title} (dragging)`), { what: 'the drag to start' });
  await program.clearRecorded();
  await glide(away, target, 24);
  // Hovering there, as a hand does, until the page has the drag at that
  // point: a motion the source could not pass on yet is passed on with the next.
  const panel = findWindow('Orvanta');
  await waitFor(
    async () => {
      const over = (await program.recorded()).filter((e) => e.event === 'orvanta://drag-over').at(-1);
      if (over && Math.abs(over.payload.position.x - (target.x - panel.x)) <= 1 && Math.abs(over.payload.position.y - (target.y - panel.y)) <= 1)
        return true;
      run('xdotool', ['mousemove', String(target.x + 1), String(target.y)]);
      run('xdotool', ['mousemove', String(target.x), String(target.y)]);
      return false;
    },
    { interval: 250, what: `the page to have the drag at ${target.x},${target.y}` },
  );
  run('xdotool', ['mouseup', '1']);
}

test('pouchels: what is dragged in from another program is copied or linked', async (t) => {
  await start(t, (places) => ({ ...twoPouchels(places), activePouchelId: 'docs' }));
  await program.recordEvents(['orvanta://drag-over']);
  const [docs, reports] = storedPouchels();
  const outside = path.join(dataHome, 'outside');
  const file = path.join(outside, 'brief notes.txt');
  const folder = path.join(outside, 'Inbox');
  fs.mkdirSync(path.join(folder, 'sub'), { recursive: true });
  fs.writeFileSync(file, 'dragged in\n');
  fs.writeFileSync(path.join(folder, 'sub', 'deep.txt'), 'deep\n');

  // A file and a folder onto the Docs row, while Reports is the active
  // pouchel: both are copied into Docs, the folder with its contents.
  await pointerClick(program, row(reports.id));
  await waitForRecord(program, (r) => r.activePouchelId === reports.id, 'Reports active');
  await dragTo(await dragSource(t, 'orvanta-drag-one', [file, folder]), await screenPoint(program, row(docs.id)));
  await waitFor(() => fs.existsSync(path.join(docs.path, 'Inbox', 'sub', 'deep.txt')), { what: 'the folder copied' });
  await waitFor(() => fs.existsSync(path.join(docs.path, 'brief notes.txt')), { what: 'the file copied' });
  assert.equal(fs.readFileSync(path.join(docs.path, 'brief notes.txt'), 'utf8'), 'dragged in\n');
  assert.equal(fs.readFileSync(path.join(docs.path, 'Inbox', 'sub', 'deep.txt'), 'utf8'), 'deep\n');
  assert.ok(fs.existsSync(file) && fs.existsSync(folder), 'the sources stay');
  assert.deepEqual(fs.readdirSync(reports.path), [], 'nothing reaches the active pouchel');
  assert.equal(storedPouchels().length, 2, 'no pouchel added');

  // The same folder dropped below the rows becomes a pouchel of its own.
  const list = await screenPoint(program, '[data-testid=pouchels-list]', 0.5, 0.9);
  await dragTo(await dragSource(t, 'orvanta-drag-two', [folder]), list);
  const record = await waitForRecord(program, (r) => r.pouchels?.length === 3, 'the dropped folder linked');
  const inbox = record.pouchels[2];
  assert.deepEqual({ name: inbox.name, path: inbox.path }, { name: 'Inbox', path: folder });
  await waitForRecord(program, (r) => r.activePouchelId === inbox.id, 'Inbox active');
  await pointerClick(program, row(reports.id));
  await waitForRecord(program, (r) => r.activePouchelId === reports.id, 'Reports active again');
});

test('scratchpad: a note saved as .md lands in the active pouchel', async (t) => {
  await start(t, twoPouchels);
  const reports = storedPouchels()[1];
  assert.equal(storedRecord(program).activePouchelId, reports.id);
  const note = '# Plan\n\nship it\n';
  await typeInto('[data-testid=note-textarea]', '# Plan');
  press('Return');
  press('Return');
  typeText('ship it');
  press('Return');
  await waitForRecord(program, (r) => r.scratchpadTabs?.[0]?.content === note, 'the note text');

  await click(program, '[data-testid=note-format-button]');
  await click(program, '[data-testid=note-format-option][data-format=md]');
  await waitForText(program, '[data-testid=note-format-button]', /\.md/);
  await waitForText(program, '[data-testid=note-save-button]', /→ Quarterly/);
  await recordTexts(program, '.status-strip');
  await click(program, '[data-testid=note-save-button]');
  await waitForElements(program, '[role=dialog][aria-label="Save note"] input[placeholder=filename]', 1);
  assert.deepEqual(await texts(program, '[role=dialog] .file-name-suffix'), ['.md']);
  press('ctrl+a');
  typeText('plan');
  press('Return');

  await waitForShown(program, '.status-strip', 'Saved plan.md to Quarterly');
  assert.equal(fs.readFileSync(path.join(reports.path, 'plan.md'), 'utf8'), note);
});

test('scratchpad: tabs past the strip\'s width stay clickable and in view, and a new tab takes the typing', async (t) => {
  await start(t);
  const count = async () => (await program.session.findAll('[data-testid=note-tab]')).length;
  const first = await count();
  for (let i = 0; i < 4; i++) {
    await pointerClick(program, '[data-testid=note-tab-add]');
    await waitFor(async () => (await count()) === first + i + 1, { what: `tab ${first + i + 1}` });
  }
  // The keys go to the new note, not to "+" (where a space would add a tab).
  typeText('hello world');
  await waitForRecord(program, (r) => r.scratchpadTabs?.at(-1)?.content === 'hello world', 'the new note typed into');
  assert.equal(await count(), first + 4);

  const layout = () =>
    program.session.execute(`
      const strip = document.querySelector('[data-testid=note-tabstrip]').getBoundingClientRect();
      const add = document.querySelector('[data-testid=note-tab-add]').getBoundingClientRect();
      const s = document.querySelector('[data-testid=note-tabstrip]');
      return {
        overflows: s.scrollWidth > s.clientWidth,
        strip: [strip.left, strip.right],
        add: [add.left, add.right, window.innerWidth],
        tabs: Array.from(document.querySelectorAll('[data-testid=note-tab]'), (t) => {
          const r = t.getBoundingClientRect();
          const hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
          return { id: t.dataset.tabid, current: t.dataset.current === 'true', box: [r.left, r.right, r.top, r.bottom],
                   hit: hit?.closest('[data-tabid]')?.dataset.tabid ?? null };
        }),
      };`);
  let now = await layout();
  assert.ok(now.overflows, 'the strip overflows');
  const inStrip = (t) => t.box[0] >= now.strip[0] - 0.5 && t.box[1] <= now.strip[1] + 0.5;
  assert.ok(inStrip(now.tabs.find((t) => t.current)), `the current tab is in view: ${JSON.stringify(now)}`);
  assert.ok(now.add[0] >= 0 && now.add[1] <= now.add[2], '"+" is in view');

  // Every tab in view is what the pointer finds there, and a real click selects it.
  const panel = findWindow('Orvanta');
  const shown = now.tabs.filter(inStrip);
  assert.ok(shown.length >= 2, `several tabs in view: ${JSON.stringify(now)}`);
  for (const tab of shown.reverse()) {
    assert.equal(tab.hit, tab.id, `the element under tab ${tab.id}`);
    await moveTo({ x: Math.round(panel.x + (tab.box[0] + tab.box[1]) / 2), y: Math.round(panel.y + (tab.box[2] + tab.box[3]) / 2) });
    run('xdotool', ['click', '1']);
    await waitForRecord(program, (r) => r.activeScratchpadTabId === tab.id, `tab ${tab.id} selected by a click`);
    now = await layout();
  }
});

test('terminal: it starts in the home folder; "cd /tmp && ls" moves the tab to /tmp and shows the listing', async (t) => {
  await start(t);
  // An entry the listing of /tmp must show (the test's own folders are in its TMPDIR).
  const entry = fs.mkdtempSync('/tmp/orvanta-ls-');
  t.after(() => fs.rmSync(entry, { recursive: true, force: true }));
  // The start probe answers the home folder as the shell reports it.
  await waitFor(
    async () => (await texts(program, '[data-testid=terminal-line][data-line-type=cwd]')).at(-1)?.endsWith(` ${program.home}`),
    { what: 'the first tab in the home folder' },
  );
  await typeInto('[data-testid=terminal-input]', 'cd /tmp && ls');
  press('Return');
  await waitForText(program, '[data-testid=terminal-cwd-label]', '/tmp');
  const lines = await program.session.execute(
    `return Array.from(document.querySelectorAll('[data-testid=terminal-line]'), (e) => [e.dataset.lineType, e.textContent]);`,
  );
  assert.deepEqual(lines.find(([type]) => type === 'input'), ['input', `${program.home}> cd /tmp && ls`]);
  assert.ok(lines.some(([type, text]) => type === 'output' && text === path.basename(entry)), 'ls lists /tmp');
  assert.equal(lines.at(-1)[0], 'cwd');
  assert.match(lines.at(-1)[1], /\/tmp$/);

  // The next command runs in the new folder.
  await typeInto('[data-testid=terminal-input]', 'pwd');
  press('Return');
  await waitFor(
    async () => (await texts(program, '[data-testid=terminal-line][data-line-type=input]')).includes('/tmp> pwd'),
    { what: 'the second command in /tmp' },
  );
  await waitFor(async () => (await texts(program, '[data-testid=terminal-line][data-line-type=output]')).includes('/tmp'), {
    what: 'pwd printing /tmp',
  });
});

// A panel with something in every section, as a user has it after a while.
function showcaseRecord(home) {
  const folder = (name) => {
    fs.mkdirSync(path.join(home, name), { recursive: true });
    return path.join(home, name);
  };
  return {
    showTerminal: true,
    tasks: [
      { id: 't1', text: 'Reply to the design review', done: false },
      { id: 't2', text: 'Book the train for Thursday', done: false },
      { id: 't3', text: 'Send the invoice', done: true },
    ],
    pouchels: [
      { id: 'p1', name: 'Screenshots', path: folder('Screenshots') },
      { id: 'p2', name: 'Invoices', path: folder('Invoices'), icon: '💼' },
      { id: 'p3', name: 'Old drafts', path: path.join(home, 'gone') },
      { id: 'p4', name: 'Projects', path: folder('Projects') },
    ],
    activePouchelId: 'p1',
    scratchpadTabs: [
      { id: 'n1', name: 'Note', content: 'Standup\n- demo the panel\n- ask about the release date' },
      { id: 'n2', name: 'Note 2', content: '' },
    ],
    activeScratchpadTabId: 'n1',
  };
}

const THEMES = [
  { id: 'default', accent: '#39ff14' },
  { id: 'classic', accent: '#b8860b' },
  { id: 'matrix', accent: '#39ff14' },
];

test('screenshots of the panel under the default, classic and matrix themes', async (t) => {
  const home = makeTempDir('orvanta-showcase-');
  seedRecord(home, showcaseRecord(home));
  program = await programFor(t, { dataHome: home });
  await waitForBindings(program);
  await waitForElements(program, '[data-testid=pouchel-row][data-missing=true]', 1);
  await typeInto('[data-testid=terminal-input]', 'echo hello && ls /');
  press('Return');
  await waitForText(program, '[data-testid=terminal-line][data-line-type=output]', 'hello');
  await program.session.execute('document.activeElement.blur();');

  for (const { id, accent } of THEMES) {
    await click(program, '[data-testid=settings-button]');
    await click(program, `[data-theme-id=${id}]`);
    await waitForElements(program, `.panel[data-theme=${id}]`, 1);
    const shown = await program.session.execute(
      `return getComputedStyle(document.documentElement).getPropertyValue('--th-accent').trim();`,
    );
    assert.equal(shown, accent);
    await screenshot(program, `panel-${id}-settings`);
    await click(program, '[data-testid=settings-button]');
    await waitForElements(program, '.settings-menu', 0);
    await transitionsSettled(program); // the 0.3 s colour transitions
    const { image } = await screenshot(program, `panel-${id}`);
    assert.equal(image.width, 210);
  }
});
