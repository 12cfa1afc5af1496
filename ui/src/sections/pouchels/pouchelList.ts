// The pouchel list's changes as pure functions. Every change answers a new
// list with new records for what changed; nothing touches folders on disk.
import type { Pouchel } from '../../data/appData';

/** Folder paths are joined with the platform's separator ("/" here). */
export const PATH_SEPARATOR = '/';

/** The text after the last "/" or "\" of a path (empty when it ends with one). */
export function lastPathComponent(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return path.slice(cut + 1);
}

export const joinPath = (parent: string, name: string) => parent + PATH_SEPARATOR + name;

/**
 * Why a typed name cannot be the name of one new folder inside the picked
 * parent, or null when it can: a name is one path component, so it never
 * makes nested folders or lands outside the parent.
 */
export function folderNameProblem(name: string): string | null {
  if (name === '.' || name === '..') return 'A folder cannot be named "." or ".."';
  if (name.includes(PATH_SEPARATOR)) return 'A folder name cannot contain "/"';
  if (/[\u0000-\u001f\u007f]/.test(name)) return 'A folder name cannot contain control characters';
  return null;
}

/** A new pouchel for a folder, named after the path's last component. */
export const pouchelForFolder = (path: string, id: string): Pouchel => ({ id, name: lastPathComponent(path), path });

export const removePouchel = (list: readonly Pouchel[], id: string): Pouchel[] => list.filter((p) => p.id !== id);

/** The trimmed text becomes the name; an empty text changes nothing (null). */
export function renamePouchel(list: readonly Pouchel[], id: string, text: string): Pouchel[] | null {
  const name = text.trim();
  if (name === '') return null;
  return list.map((p) => (p.id === id ? { ...p, name } : p));
}

/** Points the pouchel at another folder; its id, name and icon stay. */
export const relinkPouchel = (list: readonly Pouchel[], id: string, path: string): Pouchel[] =>
  list.map((p) => (p.id === id ? { ...p, path } : p));

/** Sets the pouchel's own icon; undefined removes the member (the default icon). */
export function setPouchelIcon(list: readonly Pouchel[], id: string, icon: string | undefined): Pouchel[] {
  return list.map((p) => {
    if (p.id !== id) return p;
    if (icon !== undefined) return { ...p, icon };
    const { icon: _dropped, ...rest } = p;
    return rest;
  });
}
