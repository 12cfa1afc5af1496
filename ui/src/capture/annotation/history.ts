// Undo history of the editor: every committed change pushes the whole new
// list; at most 100 lists are kept. Lists and annotations are shared between
// entries and never changed.
import type { Annotation } from './model';

export type AnnotationList = readonly Annotation[];

export interface AnnotationHistory {
  readonly stack: readonly AnnotationList[];
  readonly idx: number;
}

export const HISTORY_LIMIT = 100;

export const newHistory = (): AnnotationHistory => ({ stack: [[]], idx: 0 });

export const currentList = (h: AnnotationHistory): AnnotationList => h.stack[h.idx];

/** Drops the entries after the current one, appends `list` and keeps the last 100. */
export function pushHistory(h: AnnotationHistory, list: AnnotationList): AnnotationHistory {
  const stack = [...h.stack.slice(0, h.idx + 1), list].slice(-HISTORY_LIMIT);
  return { stack, idx: stack.length - 1 };
}

export const canUndo = (h: AnnotationHistory) => h.idx > 0;
export const canRedo = (h: AnnotationHistory) => h.idx < h.stack.length - 1;

export const undoHistory = (h: AnnotationHistory): AnnotationHistory => (canUndo(h) ? { ...h, idx: h.idx - 1 } : h);
export const redoHistory = (h: AnnotationHistory): AnnotationHistory => (canRedo(h) ? { ...h, idx: h.idx + 1 } : h);
