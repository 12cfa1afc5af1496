// The note tabs' rules as pure functions: the current tab, new tabs, closing,
// renaming and editing. Every change answers a new list.
import type { NoteTab } from '../../data/appData';
import { nextTabName } from '../shared/tabNames';

export { closeTab, currentTab } from '../shared/tabList';

/** A new empty tab, "tab-" and the time in milliseconds; a later free
 *  millisecond when two tabs would share one. */
export function newNoteTab(tabs: readonly NoteTab[], now: number): NoteTab {
  const taken = new Set(tabs.map((t) => t.id));
  let stamp = now;
  while (taken.has(`tab-${stamp}`)) stamp += 1;
  return { id: `tab-${stamp}`, name: nextTabName(tabs.map((t) => t.name), 'Note'), content: '' };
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
