// Files dragged from the system onto this window. Positions are physical
// pixels of the web view (divide by devicePixelRatio for CSS pixels).
import { listen, type UnlistenFn } from './core';

export interface DragPosition {
  x: number;
  y: number;
}

export type DragDropEvent =
  | { type: 'enter'; paths: string[]; position: DragPosition }
  | { type: 'over'; position: DragPosition }
  | { type: 'drop'; paths: string[]; position: DragPosition }
  | { type: 'leave' };

export const DRAG_EVENTS = {
  enter: 'orvanta://drag-enter',
  over: 'orvanta://drag-over',
  drop: 'orvanta://drag-drop',
  leave: 'orvanta://drag-leave',
} as const;

/** Calls the handler for every drag event of this window; resolves with the
 *  operation that stops listening. */
export async function onDragDropEvent(handler: (event: DragDropEvent) => void): Promise<UnlistenFn> {
  const stops = await Promise.all([
    listen<{ paths: string[]; position: DragPosition }>(DRAG_EVENTS.enter, (e) =>
      handler({ type: 'enter', paths: e.payload.paths, position: e.payload.position }),
    'window'),
    listen<{ position: DragPosition }>(DRAG_EVENTS.over, (e) => handler({ type: 'over', position: e.payload.position }), 'window'),
    listen<{ paths: string[]; position: DragPosition }>(DRAG_EVENTS.drop, (e) =>
      handler({ type: 'drop', paths: e.payload.paths, position: e.payload.position }),
    'window'),
    listen<null>(DRAG_EVENTS.leave, () => handler({ type: 'leave' }), 'window'),
  ]);
  return () => stops.forEach((stop) => stop());
}
