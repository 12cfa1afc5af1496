// Reading the X server the program runs on (xwininfo, xprop, xdotool).
import { execFileSync } from 'node:child_process';

export function run(cmd, args) {
  return execFileSync(cmd, args, { encoding: 'utf8' });
}

/** Top-level client windows of the program: { id, title, mapped, x, y, width, height }. */
export function programWindows() {
  const ids = run('xdotool', ['search', '--classname', 'orvanta']).trim().split('\n').filter(Boolean);
  return ids.map((id) => windowInfo(id)).filter((w) => w.title !== null);
}

export function windowInfo(id) {
  const info = run('xwininfo', ['-id', id]);
  const num = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  const title = info.match(/xwininfo: Window id: \S+ (?:"(.*)"|\(has no name\))/);
  return {
    id,
    title: title ? (title[1] ?? '') : null,
    mapped: /Map State: IsViewable/.test(info),
    x: num('Absolute upper-left X'),
    y: num('Absolute upper-left Y'),
    width: num('Width'),
    height: num('Height'),
  };
}

export function findWindow(title) {
  return programWindows().find((w) => w.title === title);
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

/** Presses a key combination with XTest, e.g. "ctrl+alt+3". */
export function pressKeys(combo) {
  run('xdotool', ['key', '--clearmodifiers', combo]);
}
