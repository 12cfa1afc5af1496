// Global shortcuts on the real program: real key presses sent with XTest
// reach the handler, and the shortcut commands change what they do.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { programFor, waitFor, tool } from './lib/program.mjs';
import { findWindow, pressKeys } from './lib/x11.mjs';
import { DEFAULT_BINDINGS, waitForBindings } from './lib/bindings.mjs';

let program;

/** A program for the test with its bindings in place (this system's defaults). */
async function start(t) {
  program = await programFor(t);
  await waitForBindings(program);
  return program;
}

const eventsNamed = async (name) => (await program.recorded()).filter((e) => e.event === name);

test('the toggle binding sends "toggle-panel" to the panel page', async (t) => {
  await start(t);
  await program.use('main');
  await program.recordEvents(['toggle-panel', 'capture-error']);
  pressKeys('shift+Escape');
  await waitFor(async () => (await eventsNamed('toggle-panel')).length === 1, { what: 'toggle-panel' });
  assert.match(program.log(), /\[capture\] ⌨ pressed raw='shift\+Escape' lookup-key='shift\+escape'/);
  assert.match(program.log(), /\[capture\] toggle-panel shortcut fired/);
});

test('a capture binding shows the capture window; a second press keeps it; only a stuck capture is refused', async (t) => {
  await start(t);
  await program.use('capture');
  await program.recordEvents(['capture-show', 'capture-ready']);
  pressKeys('shift+F1');
  await waitFor(() => findWindow('Orvanta Capture')?.mapped, { what: 'capture window shown' });
  await waitFor(async () => (await program.recorded()).length === 2, { what: 'capture events' });
  const [show, ready] = await program.recorded();
  assert.deepEqual(show, { event: 'capture-show', payload: 'region' });
  assert.deepEqual(ready, { event: 'capture-ready', payload: { instant: false, mime: 'image/png', mode: 'region' } });

  // Another capture key while the selector is open keeps it.
  await program.use('main');
  await program.recordEvents(['capture-error']);
  let before = program.log().length;
  pressKeys('shift+F4');
  await waitFor(() => program.log().slice(before).includes('capture window open — brought forward'), {
    what: 'the open capture brought forward',
  });
  assert.ok(findWindow('Orvanta Capture')?.mapped, 'the selector stays');
  assert.equal((await eventsNamed('capture-error')).length, 0);
  assert.doesNotMatch(program.log().slice(before), /capture-show|▶ capture-show|native\/mac\] captured/);

  // The capture window gone while the capture is still marked active: stuck,
  // and only that is reported as busy.
  await program.use('capture');
  await program.invoke('plugin:window|hide');
  await waitFor(() => findWindow('Orvanta Capture')?.mapped === false, { what: 'capture window hidden' });
  await program.use('main');
  before = program.log().length;
  pressKeys('shift+F4');
  await waitFor(async () => (await eventsNamed('capture-error')).length === 1, { what: 'busy error' });
  assert.equal(
    (await eventsNamed('capture-error'))[0].payload,
    "Capture busy — click 'Reset defaults' in Settings to clear it",
  );
  assert.match(program.log().slice(before), /ignored — capture already active \(stuck\?\)/);
});

test('reset answers the nine defaults and clears a stuck capture', async (t) => {
  await start(t);
  pressKeys('shift+F1');
  await waitFor(() => findWindow('Orvanta Capture')?.mapped, { what: 'capture window shown' });
  // The capture window gone while the capture is still marked active: a
  // capture that never ended keeps the capture busy.
  await program.use('capture');
  await program.invoke('plugin:window|hide');
  await waitFor(() => findWindow('Orvanta Capture')?.mapped === false, { what: 'capture window hidden' });
  await program.use('main');
  await program.recordEvents(['capture-error']);
  pressKeys('shift+F3');
  await waitFor(async () => (await eventsNamed('capture-error')).length === 1, { what: 'busy error' });

  // A binding off its default, so the reset has something to do.
  await program.invoke('set_capture_shortcut', { mode: 'fullscreen_editor', shortcut: 'Ctrl+Alt+3' });
  const reset = await program.invoke('reset_capture_shortcuts');
  assert.deepEqual(reset.value, DEFAULT_BINDINGS);
  await waitFor(() => findWindow('Orvanta Capture')?.mapped === false, { what: 'capture window hidden' });
  const before = program.log().length;
  pressKeys('shift+F3');
  await waitFor(() => program.log().slice(before).includes('[native/mac] captured'), { what: 'a new capture' });
  await program.use('capture');
  await program.invoke('close_capture_window');
});

test('suspended shortcuts reach the focused page; resumed ones the handler again', async (t) => {
  await start(t);
  await program.use('main');
  await program.invoke('suspend_capture_shortcuts');
  assert.match(program.log(), /\[capture\] shortcuts suspended for rebind/);
  await program.invoke('plugin:window|set_focus');
  await program.session.execute(
    `window.__keys = []; window.addEventListener('keydown', (e) => window.__keys.push(e.code), true);`,
  );
  await waitFor(() => program.session.execute('return document.hasFocus()'), { what: 'the panel page to have the focus' });
  const before = program.log().length;
  pressKeys('shift+F4');
  await waitFor(async () => (await program.session.execute('return window.__keys')).includes('F4'), {
    what: 'the page to get the key',
  });
  assert.ok(!program.log().slice(before).includes('pressed raw'), 'the handler did not see the press');

  await program.invoke('resume_capture_shortcuts');
  assert.match(program.log(), /\[capture\] shortcuts resumed/);
  await program.recordEvents(['toggle-panel']);
  await program.clearRecorded();
  pressKeys('shift+Escape');
  await waitFor(async () => (await eventsNamed('toggle-panel')).length === 1, { what: 'toggle after resume' });
});

test('with capture shortcuts off presses are logged and dropped', async (t) => {
  await start(t);
  await program.use('main');
  await program.recordEvents(['toggle-panel']);
  await program.invoke('set_capture_shortcuts_enabled', { enabled: false });
  const before = program.log().length;
  pressKeys('shift+Escape');
  await waitFor(() => program.log().slice(before).includes("raw='shift+Escape'"), { what: 'the press line' });
  await program.invoke('set_capture_shortcuts_enabled', { enabled: true });
  pressKeys('shift+Escape');
  // Events come in the order they are sent: once the second press's event is
  // here, one of the first would be too.
  await waitFor(() => program.log().slice(before).includes('toggle-panel shortcut fired'), { what: 'the second press' });
  await waitFor(async () => (await eventsNamed('toggle-panel')).length > 0, { what: 'toggle when on again' });
  assert.equal((await eventsNamed('toggle-panel')).length, 1);
  assert.equal(program.log().slice(before).match(/toggle-panel shortcut fired/g).length, 1);
  assert.equal(program.log().slice(before).match(/raw='shift\+Escape'/g).length, 2);
});

test('a combination another client owns at start gives one FAILED line; the rest work', async (t) => {
  const grabber = spawn(tool('grab_key'), ['F3', 'c'], { stdio: ['ignore', 'pipe', 'inherit'] });
  await new Promise((resolve) => grabber.stdout.once('data', resolve));
  try {
    program = await programFor(t);
    await program.waitForLog('Shift+Escape');
    await waitFor(() => (program.log().match(/\[capture\] {3}(✓|✗)/g) ?? []).length === 9, { what: 'nine lines' });
    const failed = program.log().match(/\[capture\] {3}✗ .* FAILED: .* \(another app likely owns it\)/g) ?? [];
    assert.equal(failed.length, 1);
    assert.match(failed[0], /✗ Ctrl\+F3 FAILED/);
    assert.equal((program.log().match(/✓ registered/g) ?? []).length, 8);
    await program.use('main');
    await program.recordEvents(['toggle-panel']);
    pressKeys('shift+Escape');
    await waitFor(async () => (await eventsNamed('toggle-panel')).length === 1, { what: 'toggle still works' });
    assert.ok(findWindow('Orvanta')?.mapped, 'the panel is still shown');
  } finally {
    grabber.kill();
  }
});
