// What a drop of system files does: onto a row, everything is copied into
// that pouchel's folder; anywhere else, files go into the active pouchel and
// folders become new pouchels.
import type { Pouchel } from '../../data/appData';
import { pouchelForFolder } from './pouchelList';

export interface DropCommands {
  isDirectory: (path: string) => Promise<boolean>;
  copyIntoFolder: (source: string, destFolder: string) => Promise<unknown>;
}

export interface DropContext {
  /** The newest list and active id, read when they are needed. */
  getPouchels: () => readonly Pouchel[];
  getActiveId: () => string | null;
  onPouchelsChange: (list: Pouchel[]) => void;
  onActiveChange: (id: string | null) => void;
  newId: () => string;
  commands: DropCommands;
  logError: (...args: unknown[]) => void;
}

/** Copies every path into the folder at once; a failure is logged and the
 *  other copies go on. */
async function copyAll(paths: readonly string[], folder: string, ctx: DropContext) {
  await Promise.all(
    paths.map((source) => ctx.commands.copyIntoFolder(source, folder).catch((error) => ctx.logError(error))),
  );
}

export async function dropFiles(paths: readonly string[], targetPouchelId: string | null, ctx: DropContext) {
  if (paths.length === 0) return;
  if (targetPouchelId !== null) {
    const target = ctx.getPouchels().find((p) => p.id === targetPouchelId);
    if (target) await copyAll(paths, target.path, ctx);
    return;
  }

  const activeId = ctx.getActiveId();
  const active = activeId === null ? undefined : ctx.getPouchels().find((p) => p.id === activeId);
  let kinds: boolean[];
  try {
    kinds = await Promise.all(paths.map((path) => ctx.commands.isDirectory(path)));
  } catch {
    return; // A failed test abandons the whole drop.
  }
  const files = paths.filter((_, i) => !kinds[i]);
  const folders = paths.filter((_, i) => kinds[i]);
  if (active && files.length > 0) await copyAll(files, active.path, ctx);
  if (folders.length === 0) return;
  const added = folders.map((path) => pouchelForFolder(path, ctx.newId()));
  ctx.onPouchelsChange([...ctx.getPouchels(), ...added]);
  ctx.onActiveChange(added[added.length - 1].id);
}
