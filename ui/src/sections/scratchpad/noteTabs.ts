// The note tabs' rules as pure functions: the current tab, new tabs, closing,
// renaming and editing. Every change answers a new list.
import type { NoteTab } from '../../data/appData';
import { nextTabName } from '../shared/tabNames';

/** The tab whose id is the active id, or the first tab when none is. */
export function currentTab<T extends { id: string }>(tabs: readonly T[], activeId: string): T | undefined {
  return tabs.find((t) => t.id === activeId) ?? tabs[0];
}

/** A new empty tab, "tab-" and the time in milliseconds; a later free
 *  millisecond when two tabs would share one. */
export function newNoteTab(tabs: readonly NoteTab[], now: number): NoteTab {
  const taken = new Set(tabs.map((t) => t.id));
  let stamp = now;
  while (taken.has(`tab-${stamp}`)) stamp += 1;
  return { id: `tab-${stamp}`, name: nextTabName(tabs.map((t) => t.name), 'Note'), content: '' };
}

export interface Closed<T> {
  tabs: T[];
  /** The tab to make current, or null when the current one stays. */
  select: string | null;
}

/**
 * Closes a tab; never the last one (null). When the closed tab was the
 * selected one, the tab before it becomes selected (the new first tab when
 * it was first).
 */
export function closeTab<T extends { id: string }>(tabs: readonly T[], id: string, selectedId: string): Closed<T> | null {
  if (tabs.length <= 1) return null;
  const index = tabs.findIndex((t) => t.id === id);
  if (index < 0) return null;
  const next = tabs.filter((t) => t.id !== id);
  const select = id === selectedId ? next[Math.max(index - 1, 0)].id : null;
  return { tabs: next, select };
}

/** The trimmed text becomes the name; an empty text changes nothing (null). */
export function renameTab<T extends { id: string; name: string }>(tabs: readonly T[], id: string, text: string): T[] | null {
  const name = text.trim();
  if (name === '') return null;
  return tabs.map((t) => (t.id === id ? { ...t, name } : t));
}

export const setTabContent = (tabs: readonly NoteTab[], id: string, content: string): NoteTab[] =>
  tabs.map((t) => (t.id === id ? { ...t, content } : t));

/** A JSON note that does not parse gets a warning (never for a blank note). */
export function isInvalidJson(text: string): boolean {
  if (text.trim() === '') return false;
  try {
    JSON.parse(text);
    return false;
  } catch {
    return true;
  }
}
