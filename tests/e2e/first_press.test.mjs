// The first capture key, pressed the moment the panel is up, is handled and
// opens the selector (the capture page may still be loading then). In a
// fresh X server the first XTest key makes the server announce a keyboard
// mapping change (another keyboard device starts typing) just as the page's
// bindings have been put in place; each case has an X server of its own so
// that its press is that first key.
import { test } from 'node:test';
import { startProgram, waitFor } from './lib/program.mjs';
import { findWindow, pressKeys, startXSession } from './lib/x11.mjs';
import { waitForBindings } from './lib/bindings.mjs';

for (const screen of ['1920x1080x24', '3840x2160x24']) {
  test(`at ${screen.replace(/x24$/, '')} the first capture key once the bindings are in place opens the capture`, async (t) => {
    const session = await startXSession({ screen });
    const saved = { DISPLAY: process.env.DISPLAY, DBUS_SESSION_BUS_ADDRESS: process.env.DBUS_SESSION_BUS_ADDRESS };
    Object.assign(process.env, session.env);
    let program;
    t.after(async () => {
      await program?.stop();
      await session.stop();
      Object.assign(process.env, saved);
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
