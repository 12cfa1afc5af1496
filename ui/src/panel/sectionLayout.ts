// How the four stacked sections share the panel's height: weights, the
// percentages drawn from them, which dividers show, and a divider drag.

export const DEFAULT_WEIGHTS: readonly number[] = [20, 40, 20, 20];
/** Smallest weight a divider drag leaves on either side. */
export const MIN_WEIGHT = 3;

/** Visibility of Tasks, Pouchels, Scratchpad and Terminal, in that order. */
export type SectionVisibility = readonly [boolean, boolean, boolean, boolean];

/** The stored `sectionHeights` when every element is a number above 0, else the defaults. */
export function sectionWeights(stored: unknown): number[] {
  if (
    Array.isArray(stored) &&
    stored.length >= 4 &&
    stored.every((w) => typeof w === 'number' && w > 0)
  ) {
    return stored.slice(0, 4) as number[];
  }
  return [...DEFAULT_WEIGHTS];
}

/** Height of each section in percent of the sections area; 0 for hidden ones. */
export function sectionPercents(weights: readonly number[], visible: SectionVisibility): number[] {
  const sum = weights.reduce((s, w, i) => (visible[i] ? s + w : s), 0);
  const k = sum > 0 ? 100 / sum : 1;
  return weights.slice(0, 4).map((w, i) => (visible[i] ? w * k : 0));
}

/** Which of the dividers 0, 1 and 2 are drawn. */
export function dividersShown(visible: SectionVisibility): [boolean, boolean, boolean] {
  const [tasks, pouchels, scratchpad, terminal] = visible;
  return [tasks && pouchels, (tasks || pouchels) && (scratchpad || terminal), scratchpad && terminal];
}

/**
 * The weights while divider `index` is dragged `deltaPx` down (negative: up)
 * in an area `areaHeight` high. Only weights index and index + 1 move, and
 * each keeps at least 3; their sum stays.
 */
export function dragWeights(start: readonly number[], index: number, deltaPx: number, areaHeight: number): number[] {
  if (!(areaHeight > 0)) return [...start];
  const d = (deltaPx / areaHeight) * 100;
  const total = start[index] + start[index + 1];
  const moved = Math.max(MIN_WEIGHT, Math.min(total - MIN_WEIGHT, start[index] + d));
  const next = [...start];
  next[index] = moved;
  next[index + 1] = total - moved;
  return next;
}
