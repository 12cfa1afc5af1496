// File names and paths of saved screenshots.

/** "orvanta-{milliseconds since the epoch}.png". */
export const screenshotFileName = (now: number = Date.now()) => `orvanta-${now}.png`;

/**
 * The system save dialog's default path: the folder with one trailing "/" or
 * "\" removed, the separator ("\" when the folder holds a backslash, else "/")
 * and the name; the name alone without a folder.
 */
export function defaultSavePath(folder: string | null | undefined, name: string): string {
  if (!folder) return name;
  const separator = folder.includes('\\') ? '\\' : '/';
  const trimmed = folder.endsWith('/') || folder.endsWith('\\') ? folder.slice(0, -1) : folder;
  return `${trimmed}${separator}${name}`;
}

export interface SplitPath {
  readonly folder: string;
  readonly filename: string;
}

/**
 * Splits a chosen path at its last "/" or "\": the folder before it ("." when
 * there is no separator; the separator itself for a file at the root) and the
 * file name after it.
 */
export function splitChosenPath(path: string): SplitPath {
  const at = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  if (at < 0) return { folder: '.', filename: path };
  return { folder: at === 0 ? path[0] : path.slice(0, at), filename: path.slice(at + 1) };
}

/** Where the selection of a file name ends: before its extension, or the whole name. */
export function nameSelectionEnd(name: string): number {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? dot : name.length;
}
