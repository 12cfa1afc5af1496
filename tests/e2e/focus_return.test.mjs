// The keyboard focus after a capture, on the real program: a capture takes the
// focus from the window the user types in (xterm, a program of its own) and
// hands it back when its flow ends, so what the user types next lands there
// and not in the panel. Unless the user has gone to another window meanwhile:
// the focus then goes to that one.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { makeTempDir, programFor, waitFor } from './lib/program.mjs';
import { findWindow, focusedWindow, pressKeys, windowsOf } from './lib/x11.mjs';
import { click, pointerClick, seedRecord, typeText, waitForElements } from './lib/panel.mjs';
import { waitForBindings } from './lib/bindings.mjs';
import { dragScreen, pageKey, xdo } from './lib/pointer.mjs';

const captureShown = () => findWindow('Orvanta Capture')?.mapped === true;

/** An xterm whose shell copies every line typed into it to a file: what
 *  arrives there is what the keyboard sent that window. */
async function typingWindow(t, folder, name, x) {
  const file = path.join(folder, `${name}.txt`);
  const child = spawn(
    'xterm',
    ['-geometry', `50x8+${x}+600`, '-name', name, '-class', 'OrvantaFocus', '-e', 'sh', '-c', 'exec cat > "$0"', file],
    { stdio: 'ignore' },
  );
  const exited = new Promise((resolve) => child.once('exit', resolve));
  t.after(async () => {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    await exited;
  });
  const id = await waitFor(() => fs.existsSync(file) && windowsOf(name).find((w) => w.mapped)?.id, {
    what: `the xterm ${name}`,
  });
  const typed = () => fs.readFileSync(file, 'utf8');
  return {
    id,
    typed,
    focus: async () => {
      xdo('windowactivate', '--sync', id);
      await waitFor(() => focusedWindow() === id, { what: `${name} to have the focus` });
    },
    /** Waits until `text` typed now has arrived in this window. */
    receives: async (text) => {
      typeText(`${text}\n`);
      await waitFor(() => typed().includes(`${text}\n`), { what: `"${text}" typed into ${name} (it has ${JSON.stringify(typed())})` });
    },
  };
}

/** A program of the test's own with the pouchel "Shots" active, and an xterm with the focus. */
async function start(t) {
  const dataHome = makeTempDir('orvanta-focus-');
  const shots = path.join(dataHome, 'shots');
  fs.mkdirSync(shots);
  seedRecord(dataHome, { pouchels: [{ id: 'p1', name: 'Shots', path: shots }], activePouchelId: 'p1' });
  const program = await programFor(t, { dataHome });
  await waitForBindings(program);
  const user = await typingWindow(t, dataHome, 'focus_user', 300);
  await user.focus();
  return { program, dataHome, shots, user };
}

/** The instant dialog of the panel, once it has the keyboard focus. */
async function instantDialog(program) {
  await program.use('main');
  await waitForElements(program, '[role=dialog] input[placeholder=Filename]', 1);
  await waitFor(() => focusedWindow() === findWindow('Orvanta')?.id, { what: 'the panel to have the focus' });
  await waitFor(() => program.session.execute('return document.hasFocus()'), { what: 'the dialog to have the focus' });
}

async function dialogClosed(program) {
  await waitFor(async () => (await program.session.findAll('[role=dialog]')).length === 0, { what: 'the dialog to close' });
}

/** Opens the selector with a key and drags a region on it. */
async function dragRegion(program, keys) {
  pressKeys(keys);
  await waitFor(captureShown, { what: 'the capture window' });
  await program.use('capture');
  await waitForElements(program, '[data-part="region-selector"]', 1);
  await waitFor(() => program.session.execute('return document.hasFocus()'), { what: 'the selector to have the focus' });
  await dragScreen(program, [600, 200], [900, 400]);
}

test('after an instant region capture, the keys go back to the window they came from', async (t) => {
  const { program, shots, user } = await start(t);
  await dragRegion(program, 'ctrl+F1');
  await instantDialog(program);
  typeText('region');
  pressKeys('Return');
  await dialogClosed(program);
  assert.deepEqual(fs.readdirSync(shots), ['region.png']);
  await waitFor(() => focusedWindow() === user.id, { what: 'the xterm to have the focus again' });
  // Delete and Ctrl+V would act on the panel if it still had the keys.
  await user.receives('typed after the capture');
  assert.match(program.log(), /focus handed back to window/);
});

for (const [where, open] of [
  ['the editor', async (program) => {
    await dragRegion(program, 'shift+F1');
    await waitForElements(program, '[data-part="overlay-canvas"]', 1);
  }],
  ['the selector (the capture cancelled)', async (program) => {
    pressKeys('shift+F1');
    await waitFor(captureShown, { what: 'the capture window' });
    await program.use('capture');
    await waitForElements(program, '[data-part="region-selector"]', 1);
  }],
]) {
  test(`after Escape in ${where}, the keys go back to the window they came from`, async (t) => {
    const { program, user } = await start(t);
    await open(program);
    await pageKey(program, 'Orvanta Capture', 'Escape');
    await waitFor(() => !captureShown() && findWindow('Orvanta')?.mapped, { what: 'the capture window to close' });
    await waitFor(() => focusedWindow() === user.id, { what: 'the xterm to have the focus again' });
    await user.receives(`typed after Escape in ${where}`);
  });
}

test('after an instant fullscreen capture, the keys go back to the window they came from', async (t) => {
  const { program, shots, user } = await start(t);
  pressKeys('ctrl+F3');
  await instantDialog(program);
  pressKeys('Return');
  await dialogClosed(program);
  await waitFor(() => fs.readdirSync(shots).length === 1, { what: 'the saved capture' });
  await waitFor(() => focusedWindow() === user.id, { what: 'the xterm to have the focus again' });
  await user.receives('typed after fullscreen');
});

// The user goes to another window while the instant dialog waits, and the
// dialog is answered from there (from the page, with no focus change) or
// after coming back to click its Cancel: the window the user went to gets
// the keys, not the one the capture started from.
for (const [how, answer] of [
  ['answered from the page', (program) => click(program, '.instant-file-cancel')],
  ['cancelled with the pointer', (program) => pointerClick(program, '.instant-file-cancel')],
]) {
  test(`a window the user went to while the dialog waited gets the keys (dialog ${how})`, async (t) => {
    const { program, dataHome, user } = await start(t);
    const other = await typingWindow(t, dataHome, 'focus_other', 900);
    await user.focus();
    pressKeys('ctrl+F3');
    await instantDialog(program);
    await other.focus();
    await answer(program);
    await dialogClosed(program);
    await program.waitForLog('the user chose window');
    await waitFor(() => focusedWindow() === other.id, { what: 'the window the user went to to have the focus' });
    await other.receives(`typed where the user went (${how})`);
    assert.equal(user.typed(), '', 'nothing went to the window the capture started from');
  });
}
