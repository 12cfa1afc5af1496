// The capture window commands through orvanta://ipc/: the window is shown,
// its page gets the capture events, and the bytes it fetches decode to the
// screen's size.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { programFor, waitFor } from './lib/program.mjs';
import { findWindow, screenSize } from './lib/x11.mjs';

test('open_capture_window shows "capture" and sends it the capture events; close hides it', async (t) => {
  const program = await programFor(t);
  await program.use('capture');
  await program.recordEvents(['capture-show', 'capture-ready']);
  const opened = await program.invoke('open_capture_window', { mode: 'region' });
  assert.equal(opened.status, 200, JSON.stringify(opened));
  await waitFor(() => findWindow('Orvanta Capture')?.mapped, { what: 'capture shown' });
  await waitFor(async () => (await program.recorded()).length === 2, { what: 'two events' });
  assert.deepEqual(await program.recorded(), [
    { event: 'capture-show', payload: 'region' },
    { event: 'capture-ready', payload: { mode: 'region' } },
  ]);
  const size = await program.session.executeAsync(`
    const done = arguments[0];
    fetch('orvanta://ipc/get_capture_bytes', { method: 'POST', body: '{}' })
      .then((r) => r.blob()).then((b) => createImageBitmap(b))
      .then((img) => done({ width: img.width, height: img.height }), (e) => done(String(e)));`);
  assert.deepEqual(size, screenSize());
  assert.equal((await program.invoke('get_capture_mode')).value, 'region');
  const log = program.log();
  for (const line of ['▶ START mode=region | ov-capture v11', 'phase1 show+focus+emit:', 'phase2 take_screenshot:',
    'phase3 emit notify:', '→ JPEG'])
    assert.ok(log.includes(line), line);

  assert.equal((await program.invoke('close_capture_window')).status, 200);
  await waitFor(() => findWindow('Orvanta Capture')?.mapped === false, { what: 'capture hidden' });
});

test('a close request of "capture" only hides it; it can be shown again', async (t) => {
  const program = await programFor(t);
  await program.use('capture');
  await program.invoke('open_capture_window', { mode: 'fullscreen' });
  await waitFor(() => findWindow('Orvanta Capture')?.mapped, { what: 'capture shown' });
  await program.invoke('plugin:window|close');
  await waitFor(() => findWindow('Orvanta Capture')?.mapped === false, { what: 'capture hidden' });
  assert.ok(findWindow('Orvanta Capture'), 'the window still exists');
  await program.invoke('open_capture_window', { mode: 'window' });
  await waitFor(() => findWindow('Orvanta Capture')?.mapped, { what: 'capture shown again' });
  await program.invoke('close_capture_window');
});
