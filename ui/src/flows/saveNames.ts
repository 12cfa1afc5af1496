// Default file names offered by the panel's naming dialogs.

const two = (n: number) => String(n).padStart(2, '0');

/** "screenshot-" or "note-", then the local date and time: YYYY-MM-DD-HHMMSS. */
export function defaultSaveName(kind: 'image' | 'text', now: Date = new Date()): string {
  const prefix = kind === 'image' ? 'screenshot-' : 'note-';
  const date = `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}`;
  const time = `${two(now.getHours())}${two(now.getMinutes())}${two(now.getSeconds())}`;
  return `${prefix}${date}-${time}`;
}

/** "screenshot-" and the UTC time to the second: screenshot-2025-03-02T09-05-03. */
export function instantDefaultName(now: Date = new Date()): string {
  return `screenshot-${now.toISOString().replace(/[:.]/g, '-').slice(0, 19)}`;
}

/** The file an instant save asks for: the typed name (the default when blank),
 *  with ".png" added unless it already ends with exactly ".png". */
export function instantFileName(typed: string, defaultName: string): string {
  const name = typed.trim() || defaultName;
  return name.endsWith('.png') ? name : `${name}.png`;
}
