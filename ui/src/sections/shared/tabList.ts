// Rules shared by the tab lists (note tabs, terminal tabs): which tab is
// current, and which one takes over when a tab is closed.

/** The tab whose id is the active id, or the first tab when none is. */
export function currentTab<T extends { id: string }>(tabs: readonly T[], activeId: string): T | undefined {
  return tabs.find((t) => t.id === activeId) ?? tabs[0];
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
