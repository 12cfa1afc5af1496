// The first capture key, pressed the moment the program is up, is handled
// and opens the capture (the capture window may not be made yet then, or
// its page still loading). In a fresh X server the first XTest key makes
// the server announce a keyboard mapping change (another keyboard device
// starts typing) just as the page's bindings have been put in place; each
// case has an X server of its own so that its press is that first key.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { BINARY, makeTempDir, startProgram, waitFor } from './lib/program.mjs';
import { findWindow, focusedWindow, pressKeys, useXSession } from './lib/x11.mjs';
import { waitForBindings } from './lib/bindings.mjs';

for (const screen of ['1920x1080x24', '3840x2160x24']) {
  test(`at ${screen.replace(/x24$/, '')} the first capture key once the bindings are in place opens the capture`, async (t) => {
    const endSession = await useXSession(screen);
    let program;
    t.after(async () => {
      await program?.stop();
      await endSession();
    });
    program = await startProgram();
    await waitForBindings(program);
    const before = program.log().length;
    pressKeys('shift+F1');
    await waitFor(() => /\[capture\] ⌨ pressed raw='shift\+F1'/.test(program.log().slice(before)), {
      what: 'the press to reach the handler',
    });
    await waitFor(() => findWindow('Orvanta Capture')?.mapped, { what: 'the capture window' });
    // The capture page got the capture: it shows the selector on the frozen screen.
    await program.use('capture');
    await waitFor(async () => (await program.session.findAll('[data-part="region-selector"]')).length === 1, {
      what: 'the region selector',
    });
  });
}

// Started as a user starts it (not driven by a test session, which waits for
// its first page): the key comes before the capture window is made, or
// before its page has loaded.
test('a capture key pressed the moment the shortcuts are registered opens the editor, which has the keys', async (t) => {
  const endSession = await useXSession('1920x1080x24');
  const dataHome = makeTempDir('orvanta-first-press-');
  const child = spawn(BINARY, [], {
    env: {
      ...process.env,
      XDG_DATA_HOME: dataHome,
      HOME: dataHome,
      TMPDIR: dataHome,
      ORVANTA_UPDATE_ENDPOINT: 'https://127.0.0.1:9/latest.json',
    },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  t.after(async () => {
    child.kill('SIGTERM');
    const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
    await exited;
    clearTimeout(timer);
    await endSession();
  });
  let log = '';
  child.stderr.on('data', (d) => (log += d));
  await waitFor(() => (log.match(/\[capture\] {3}✓ registered/g) ?? []).length >= 9, {
    what: 'the nine start-up registrations',
  });
  pressKeys('shift+F3');
  const capture = await waitFor(() => findWindow('Orvanta Capture')?.mapped && findWindow('Orvanta Capture'), {
    what: 'the capture window',
  });
  await waitFor(() => focusedWindow() === capture.id, { what: 'the editor to have the keyboard focus' });
  assert.doesNotMatch(log, /\[capture\] error/);
  // The editor's page answers Escape by closing.
  await waitFor(() => /frozen \d+x\d+ shown/.test(log), { what: 'the editor to show the frozen screen' });
  pressKeys('Escape');
  await waitFor(() => !findWindow('Orvanta Capture')?.mapped, { what: 'the editor to close' });
});
