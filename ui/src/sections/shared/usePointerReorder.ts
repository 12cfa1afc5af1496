// Pointer reordering of a list (pouchel rows, note tabs, terminal tabs): a
// press on an item becomes a drag after more than 5 px of movement; while it
// drags, the item is hidden, a placeholder marks the drop place and a ghost
// follows the pointer; the item moves on release. A press released without a
// drag is a click. The container holds the pointer capture, so moves and the
// release are seen even outside it.
import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { dropIndexAt, exceedsDragThreshold, moveByDrop, type ItemSpan, type ThresholdMode } from './reorder';

/** Class on the page body while a drag runs (the grabbing cursor everywhere). */
export const DRAGGING_BODY_CLASS = 'tab-dragging';

export interface ReorderDrag {
  id: string;
  name: string;
  grabOffsetX: number;
  grabOffsetY: number;
  x: number;
  y: number;
  dropIdx: number;
}

interface PendingPress {
  id: string;
  startX: number;
  startY: number;
  grabOffsetX: number;
  grabOffsetY: number;
  pointerId: number;
}

export interface PointerReorderOptions<T> {
  /** 'y' for a column of rows, 'x' for a strip of tabs. */
  axis: 'x' | 'y';
  threshold: ThresholdMode;
  /** The attribute that marks items and holds their id, e.g. "data-tabid". */
  itemAttr: string;
  /** The newest list, read when a drag ends. */
  items: readonly T[];
  idOf: (item: T) => string;
  nameOf: (item: T) => string;
  /** A press released without a drag. */
  onClick: (id: string) => void;
  /** A cancelled press that had not become a drag. */
  onCancelPress?: (id: string) => void;
  /** The whole list in its new order. */
  onReorder: (items: T[]) => void;
}

function capture(el: Element | null, pointerId: number) {
  try {
    (el as HTMLElement | null)?.setPointerCapture?.(pointerId);
  } catch {
    // A pointer that is already gone cannot be captured; moves still arrive.
  }
}

function release(el: Element | null, pointerId: number) {
  try {
    (el as HTMLElement | null)?.releasePointerCapture?.(pointerId);
  } catch {
    // Nothing to release.
  }
}

/** Edges of the items shown in the container (the dragged one skipped), in
 *  list order, each with its index in the list. */
function visibleSpans<T>(container: HTMLElement | null, o: PointerReorderOptions<T>, draggedId: string): ItemSpan[] {
  if (!container) return [];
  const spans: ItemSpan[] = [];
  for (const el of container.querySelectorAll<HTMLElement>(`[${o.itemAttr}]`)) {
    const id = el.getAttribute(o.itemAttr);
    if (id === null || id === draggedId) continue;
    const index = o.items.findIndex((item) => o.idOf(item) === id);
    if (index < 0) continue;
    const r = el.getBoundingClientRect();
    spans.push(o.axis === 'y' ? { index, start: r.top, end: r.bottom } : { index, start: r.left, end: r.right });
  }
  return spans;
}

export function usePointerReorder<T>(options: PointerReorderOptions<T>) {
  const opts = useRef(options);
  opts.current = options;
  const containerRef = useRef<HTMLDivElement | null>(null);
  const pending = useRef<PendingPress | null>(null);
  const dragRef = useRef<ReorderDrag | null>(null);
  const pointerOfDrag = useRef<number>(-1);
  const lastPointer = useRef(0);
  const [drag, setDragState] = useState<ReorderDrag | null>(null);

  const setDrag = useCallback((next: ReorderDrag | null) => {
    dragRef.current = next;
    setDragState(next);
  }, []);

  // A section removed mid-drag must not leave the grabbing cursor behind.
  useEffect(() => () => document.body.classList.remove(DRAGGING_BODY_CLASS), []);

  const onItemPointerDown = useCallback((e: ReactPointerEvent<HTMLElement>, id: string) => {
    if (e.button !== 0 || dragRef.current) return;
    const rect = e.currentTarget.getBoundingClientRect();
    pending.current = {
      id,
      startX: e.clientX,
      startY: e.clientY,
      grabOffsetX: e.clientX - rect.left,
      grabOffsetY: e.clientY - rect.top,
      pointerId: e.pointerId,
    };
    capture(containerRef.current, e.pointerId);
  }, []);

  const onPointerMove = useCallback((e: ReactPointerEvent<HTMLElement>) => {
    const { axis, threshold, items, idOf, nameOf } = opts.current;
    const press = pending.current;
    const current = dragRef.current;
    if (press && !current) {
      if (e.pointerId !== press.pointerId) return;
      if (!exceedsDragThreshold(e.clientX - press.startX, e.clientY - press.startY, threshold)) return;
      const index = items.findIndex((item) => idOf(item) === press.id);
      pending.current = null;
      if (index < 0) return;
      capture(containerRef.current, e.pointerId);
      document.body.classList.add(DRAGGING_BODY_CLASS);
      pointerOfDrag.current = e.pointerId;
      lastPointer.current = axis === 'y' ? e.clientY : e.clientX;
      setDrag({
        id: press.id,
        name: nameOf(items[index]),
        grabOffsetX: press.grabOffsetX,
        grabOffsetY: press.grabOffsetY,
        x: e.clientX,
        y: e.clientY,
        dropIdx: index,
      });
      return;
    }
    if (!current || e.pointerId !== pointerOfDrag.current) return;
    const pos = axis === 'y' ? e.clientY : e.clientX;
    const forward = pos >= lastPointer.current;
    lastPointer.current = pos;
    const dropIdx = dropIndexAt(visibleSpans(containerRef.current, opts.current, current.id), pos, forward, items.length);
    setDrag({ ...current, x: e.clientX, y: e.clientY, dropIdx });
  }, [setDrag]);

  const finish = useCallback(
    (e: ReactPointerEvent<HTMLElement>, cancelled: boolean) => {
      const press = pending.current;
      const current = dragRef.current;
      if (current) {
        if (e.pointerId !== pointerOfDrag.current) return;
        const { items, idOf, onReorder } = opts.current;
        const from = items.findIndex((item) => idOf(item) === current.id);
        const moved = moveByDrop(items, from, current.dropIdx);
        document.body.classList.remove(DRAGGING_BODY_CLASS);
        setDrag(null);
        release(containerRef.current, e.pointerId);
        if (moved) onReorder(moved);
        return;
      }
      if (!press || e.pointerId !== press.pointerId) return;
      pending.current = null;
      release(containerRef.current, e.pointerId);
      if (!cancelled) opts.current.onClick(press.id);
      else opts.current.onCancelPress?.(press.id);
    },
    [setDrag],
  );

  const onPointerUp = useCallback((e: ReactPointerEvent<HTMLElement>) => finish(e, false), [finish]);
  const onPointerCancel = useCallback((e: ReactPointerEvent<HTMLElement>) => finish(e, true), [finish]);

  return {
    containerRef,
    drag,
    onItemPointerDown,
    containerHandlers: { onPointerMove, onPointerUp, onPointerCancel },
  };
}
