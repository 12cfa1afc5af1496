// Pure rules for lists that the user reorders by pointer: when a press turns
// into a drag, where the dragged item would land, and the resulting move.

/** Movement (in CSS pixels) a press must exceed before it becomes a drag. */
export const DRAG_THRESHOLD_PX = 5;

/** "vertical": only the vertical distance counts; "distance": the straight line. */
export type ThresholdMode = 'vertical' | 'distance';

export function exceedsDragThreshold(dx: number, dy: number, mode: ThresholdMode): boolean {
  const moved = mode === 'vertical' ? Math.abs(dy) : Math.hypot(dx, dy);
  return moved > DRAG_THRESHOLD_PX;
}

/** One visible item along the drag axis: its index in the list and its two edges. */
export interface ItemSpan {
  index: number;
  start: number;
  end: number;
}

/**
 * The index the dragged item would be dropped before. Moving forward (down or
 * right) compares the items' leading edges, moving back their trailing edges;
 * the first item whose edge lies beyond the pointer wins, else the list's end.
 */
export function dropIndexAt(items: readonly ItemSpan[], pointer: number, forward: boolean, length: number): number {
  for (const item of items) {
    const edge = forward ? item.start : item.end;
    if (edge > pointer) return item.index;
  }
  return length;
}

/** The list with the item at `from` dropped before the item at `dropIdx`, or
 *  null when that leaves the order as it was. */
export function moveByDrop<T>(list: readonly T[], from: number, dropIdx: number): T[] | null {
  if (from < 0 || from >= list.length) return null;
  const to = from < dropIdx ? dropIdx - 1 : dropIdx;
  if (to === from) return null;
  const next = list.slice();
  const [item] = next.splice(from, 1);
  next.splice(Math.min(Math.max(to, 0), next.length), 0, item);
  return next;
}

/** Where the drop placeholder stands: before the item at this index, at the
 *  end of the list, or nowhere (while the drop index is the dragged item's own). */
export function placeholderSlot(dropIdx: number, draggedIdx: number, length: number): number | 'end' | null {
  if (dropIdx >= length) return 'end';
  if (dropIdx === draggedIdx) return null;
  return dropIdx;
}
