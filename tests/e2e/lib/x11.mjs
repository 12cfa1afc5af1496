// Reading the X server the program runs on. The window list comes from our own
// x_windows tool (tests/tools/x_windows.cpp): one walk of the window tree that
// skips windows which go away while it runs, so a lookup never fails because
// a window vanished under it. xprop, xdpyinfo and xdotool do the rest.
import { execFileSync, spawn } from 'node:child_process';
import path from 'node:path';
import { REPO, tool, waitFor } from './program.mjs';

export function run(cmd, args) {
  return execFileSync(cmd, args, { encoding: 'utf8' });
}

/** Every client window: { id, instance, class, title, mapped, x, y, width, height }. */
export function clientWindows() {
  return run(tool('x_windows'), [])
    .split('\n')
    .filter(Boolean)
    .map((line) => JSON.parse(line));
}

/** Client windows whose WM_CLASS instance name is `instance`. */
export function windowsOf(instance) {
  return clientWindows().filter((w) => w.instance === instance);
}

/** Top-level client windows of the program. */
export function programWindows() {
  return windowsOf('orvanta');
}

export function findWindow(title) {
  return programWindows().find((w) => w.title === title);
}

/** The id of the first mapped window (of any client) titled exactly `title`, or null. */
export function visibleWindow(title) {
  return clientWindows().find((w) => w.mapped && w.title === title)?.id ?? null;
}

/** The id of the window that has the keyboard focus. */
export function focusedWindow() {
  return run('xdotool', ['getwindowfocus']).trim();
}

/** Whether the window asked the window manager for no decorations. */
export function undecorated(id) {
  const hints = run('xprop', ['-id', id, '_MOTIF_WM_HINTS']);
  const m = hints.match(/=\s*(.*)$/m);
  if (!m) return false;
  const values = m[1].split(',').map((v) => Number(v.trim()));
  // flags bit 1 (decorations) set and decorations == 0
  return (values[0] & 2) !== 0 && values[2] === 0;
}

export function screenSize() {
  const out = run('xdpyinfo', []);
  const m = out.match(/dimensions:\s+(\d+)x(\d+) pixels/);
  return { width: Number(m[1]), height: Number(m[2]) };
}

/** Lets go of every pointer button and modifier key: what a test that failed
 *  half-way through a drag or a chord held down stays held otherwise. */
export function releaseInput() {
  try {
    for (const button of ['1', '2', '3']) run('xdotool', ['mouseup', button]);
    run('xdotool', ['keyup', 'shift', 'ctrl', 'alt', 'super']);
  } catch {
    // the session is gone
  }
}

/** Presses a key combination with XTest, e.g. "ctrl+alt+3". */
export function pressKeys(combo) {
  run('xdotool', ['key', '--clearmodifiers', combo]);
}

/** Starts another private X session (scripts/xsession.sh: Xvfb, openbox, a
 *  session bus) with a screen of `screen` ("WxHxD"); answers its `env`
 *  (DISPLAY, DBUS_SESSION_BUS_ADDRESS) and `stop()`, which ends all of it. */
export async function startXSession({ screen }) {
  const child = spawn(
    path.join(REPO, 'scripts/xsession.sh'),
    ['--screen', screen, '--', 'sh', '-c', 'echo "$DISPLAY $DBUS_SESSION_BUS_ADDRESS"; exec sleep 100000'],
    { stdio: ['ignore', 'pipe', 'inherit'], detached: true },
  );
  const exited = new Promise((resolve) => child.once('exit', resolve));
  let out = '';
  child.stdout.on('data', (d) => (out += d));
  const stop = async () => {
    try {
      process.kill(-child.pid, 'SIGTERM'); // the script and its command; it ends what it started
    } catch {
      // already gone
    }
    await exited;
  };
  try {
    const line = await waitFor(() => out.includes('\n') && out.split('\n')[0], { what: `an X session at ${screen}` });
    const [display, bus] = line.split(' ');
    return { env: { DISPLAY: display, DBUS_SESSION_BUS_ADDRESS: bus }, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}

/** Starts a private X session (as startXSession) and points this process at
 *  it, so the tools and programs it starts run there; answers what ends the
 *  session and points the process back. */
export async function useXSession(screen) {
  const session = await startXSession({ screen });
  const saved = { DISPLAY: process.env.DISPLAY, DBUS_SESSION_BUS_ADDRESS: process.env.DBUS_SESSION_BUS_ADDRESS };
  Object.assign(process.env, session.env);
  return async () => {
    await session.stop();
    Object.assign(process.env, saved);
  };
}
