// Started without a D-Bus session bus, the program runs one of its own that
// ends with it, however the program ends (GLib would otherwise start one
// through dbus-launch, which outlives the program with what it started).
// The program is started directly: WebKitWebDriver without a bus would
// start one through dbus-launch itself.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { BINARY, Program, makeTempDir, waitFor } from './lib/program.mjs';
import { findWindow } from './lib/x11.mjs';

for (const signal of ['SIGTERM', 'SIGKILL']) {
  test(`without a session bus, nothing of the program outlives it (ended by ${signal})`, async (t) => {
    const dataHome = makeTempDir();
    const home = path.join(dataHome, 'home');
    fs.mkdirSync(home);
    // No address, and the session's runtime folder has no "bus" socket.
    const env = { ...process.env, XDG_DATA_HOME: dataHome, HOME: home, TMPDIR: dataHome };
    delete env.DBUS_SESSION_BUS_ADDRESS;
    env.ORVANTA_UPDATE_ENDPOINT = 'https://127.0.0.1:9/latest.json';
    const child = spawn(BINARY, [], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let log = '';
    child.stderr.on('data', (d) => (log += d));
    const exited = new Promise((resolve) => child.on('exit', resolve));
    // Finds the processes by the data folder, as for a program the driver starts.
    const program = new Program({ dataHome, home, binary: BINARY });
    const names = () => program.processes().map(({ pid, exe }) => `${pid} ${path.basename(exe)}`);
    t.after(async () => {
      for (const { pid } of program.processes()) {
        try {
          process.kill(pid, 'SIGKILL');
        } catch {
          // gone meanwhile
        }
      }
      await waitFor(() => program.processes().length === 0, { what: 'the processes to end' });
    });

    await waitFor(() => log.includes("[app] no D-Bus session bus: started one for this program's life"), {
      what: "the program's own bus",
    });
    await waitFor(() => findWindow('Orvanta')?.mapped, { what: 'the panel shown' });
    await waitFor(() => names().some((n) => n.endsWith(' WebKitWebProcess')), { what: 'the web process' });
    assert.ok(names().some((n) => n.endsWith(' dbus-daemon')), `a bus daemon: ${names()}`);
    assert.ok(!names().some((n) => n.endsWith(' dbus-launch')), `no dbus-launch: ${names()}`);

    child.kill(signal);
    await exited;
    try {
      await waitFor(() => names().length === 0, { timeout: 15000, what: "the program's processes to end with it" });
    } catch (error) {
      throw new Error(`${error.message}; left: ${names().join(', ')}`);
    }
  });
}
