// Faults of the panel and the capture window on the real program: the
// terminal's output kept at its end after a long command, theme rows that
// stay where they are whichever theme is chosen, and right-clicks that open
// no menu of WebKit's own (in the region selector, whose first Escape then
// cancels it, and in the panel, whose own right-click menus still open).
// Each test has a program of its own.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { makeTempDir, programFor, waitFor } from './lib/program.mjs';
import { findWindow, focusedWindow, pressKeys, programWindows } from './lib/x11.mjs';
import { click, focusPanel, moveTo, pointerClick, press, seedRecord, typeText, waitForElements } from './lib/panel.mjs';
import { waitForBindings } from './lib/bindings.mjs';

const xdo = (...args) => execFileSync('xdotool', args.map(String));

async function start(t, record = {}) {
  const dataHome = makeTempDir('orvanta-small-faults-');
  seedRecord(dataHome, record);
  const program = await programFor(t, { dataHome });
  await waitForBindings(program);
  return program;
}

/** Resolves once the page has drawn two more frames. */
const framesDrawn = (program) =>
  program.session.executeAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));');

// Counts the page's contextmenu events and the keys it sees.
const WATCH_SCRIPT = `
if (!window.__seen) {
  const seen = (window.__seen = { menus: 0, keys: [] });
  window.addEventListener('contextmenu', () => seen.menus++, true);
  window.addEventListener('keydown', (e) => seen.keys.push(e.key), true);
}
return window.__seen;`;
const seen = (program) => program.session.execute(WATCH_SCRIPT);

const mappedWindows = () => programWindows().filter((w) => w.mapped);

/** A right-click with the real pointer at x, y; answers the windows of the
 *  program it mapped (a menu of WebKit's own is one), once the page has seen
 *  its contextmenu event and the program has sent what it did about it to
 *  the X server. */
async function rightClick(program, x, y) {
  const before = (await seen(program)).menus;
  const shown = new Set(mappedWindows().map((w) => w.id));
  await moveTo({ x, y });
  xdo('click', 3);
  await waitFor(async () => (await seen(program)).menus > before, { what: 'the page to see the right-click' });
  // The page's frames come to the program after its menu request; a command
  // then takes the program's main loop through another turn.
  await framesDrawn(program);
  await program.invoke('get_capture_shortcuts');
  return mappedWindows().filter((w) => !shown.has(w.id));
}

test('the terminal shows the last line of 200,000 in its output box', async (t) => {
  const program = await start(t, { showTerminal: true });
  await waitForElements(program, '.section-slot');
  await focusPanel(program);
  await pointerClick(program, '[data-testid=terminal-input]');
  await waitFor(() => program.session.execute('return document.activeElement.dataset.testid === "terminal-input"'), {
    what: 'the focus in the command line',
  });
  typeText('seq 1 200000');
  press('Return');
  await waitFor(
    () =>
      program.session.execute(
        `const lines = document.querySelectorAll('[data-testid=terminal-line]');
         return !document.querySelector('[data-testid=terminal-running]') && lines[lines.length - 1]?.textContent === '200000';`,
      ),
    { timeout: 60000, what: 'seq 1 200000 answered' },
  );
  // Its last line within the output's visible box, and still there once the
  // chunks in view have been laid out.
  const lastLineShown = () =>
    program.session.execute(`
      const box = document.querySelector('[data-testid=terminal-output]');
      const lines = box.querySelectorAll('[data-testid=terminal-line]');
      const last = lines[lines.length - 1].getBoundingClientRect();
      const top = box.getBoundingClientRect().top + box.clientTop;
      return last.top >= top - 0.5 && last.bottom <= top + box.clientHeight + 0.5;`);
  await waitFor(lastLineShown, { what: 'the line "200000" in view' });
  await framesDrawn(program);
  assert.ok(await lastLineShown(), 'the line "200000" stays in view');
});

test('every theme row stays where it was when a theme is chosen, so a click lands on the theme under the pointer', async (t) => {
  const program = await start(t);
  await click(program, '[data-testid=settings-button]');
  await waitForElements(program, '[data-theme-id]');
  // Where the rows are once the menu has opened and the theme's fonts are in.
  const rows = () =>
    program.session.executeAsync(`
      const done = arguments[0];
      const menu = document.querySelector('.settings-menu');
      Promise.all(menu.getAnimations({ subtree: true }).map((a) => a.finished)).then(() => document.fonts.ready).then(() =>
        requestAnimationFrame(() => requestAnimationFrame(() => done(Array.from(document.querySelectorAll('[data-theme-id]'), (e) => {
          const r = e.getBoundingClientRect();
          return { id: e.dataset.themeId, top: r.top, height: r.height };
        })))));`);
  await program.session.execute("document.querySelector('[data-theme-id]:last-child').scrollIntoView({ block: 'nearest' })");
  const first = await rows();
  assert.ok(first.length >= 10, `the theme rows: ${JSON.stringify(first)}`);
  assert.equal(new Set(first.map((r) => r.height)).size, 1, `rows of one height: ${JSON.stringify(first)}`);
  const panel = findWindow('Orvanta');
  const left = await program.session.execute("return document.querySelector('[data-theme-id]').getBoundingClientRect().left + 40");
  // Each theme in turn, clicked where its row was at the start.
  for (const row of [...first.slice(1), first[0]]) {
    await moveTo({ x: Math.round(panel.x + left), y: Math.round(panel.y + row.top + row.height / 2) });
    xdo('click', 1);
    await waitForElements(program, `.panel[data-theme="${row.id}"]`, 1);
    assert.deepEqual(await rows(), first, `the rows after choosing ${row.id}`);
  }
});

test('after a right-click in the region selector one Escape cancels it', async (t) => {
  const program = await start(t);
  pressKeys('shift+F1');
  const capture = await waitFor(() => findWindow('Orvanta Capture')?.mapped && findWindow('Orvanta Capture'), {
    what: 'the capture window',
  });
  await program.use('capture');
  await waitFor(() => program.session.execute('return !!document.querySelector(\'[data-part="region-selector"]\')'), {
    what: 'the region selector',
  });
  await waitFor(() => focusedWindow() === capture.id, { what: 'the capture window to have the keyboard focus' });
  await waitFor(() => program.session.execute('return document.hasFocus()'), { what: 'the selector to have the focus' });
  assert.deepEqual(await rightClick(program, capture.x + 400, capture.y + 300), [], 'no menu opens');

  // One Escape, held until the page has seen it (a menu holding the
  // keyboard would keep it from the page).
  const keys = (await seen(program)).keys.length;
  xdo('keydown', 'Escape');
  try {
    await waitFor(async () => (await seen(program)).keys.slice(keys).includes('Escape'), { what: 'the page to see Escape' });
  } finally {
    xdo('keyup', 'Escape');
  }
  await waitFor(() => !findWindow('Orvanta Capture')?.mapped, { what: 'Escape to close the selector' });
});

test("a right-click in the panel opens only the panel's own menus", async (t) => {
  const program = await start(t, {
    showTerminal: true,
    pouchels: [{ id: 'p1', name: 'Docs', path: makeTempDir('orvanta-small-faults-docs-') }],
  });
  await waitForElements(program, '.section-slot');
  await focusPanel(program);
  const panel = findWindow('Orvanta');
  const at = (css) =>
    program.session.execute(
      `const r = document.querySelector(arguments[0]).getBoundingClientRect();
       return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`,
      [css],
    );
  for (const [target, opened] of [
    ['[data-testid=terminal-output]', null],
    ['[data-testid=terminal-folder-button]', '[data-testid=terminal-icon-popover]'],
    ['[data-testid=pouchel-row][data-pouchel-id="p1"]', '[data-testid=pouchel-context-menu]'],
  ]) {
    const [x, y] = await at(target);
    assert.deepEqual(await rightClick(program, panel.x + x, panel.y + y), [], `no menu of WebKit's over ${target}`);
    if (opened) await waitForElements(program, opened);
  }
});
