// Geometry of annotations: marks made from a drag, bounds, moving, handles
// and resizing by a handle. Pure functions; every change makes a new record.
import {
  CHAR_WIDTH,
  DEFAULT_FONT_FAMILY,
  LINE_HEIGHT,
  MIN_RESIZE_BOX,
  TEXT_FONT_RANGE,
  THICKNESS_RANGE,
  clamp,
  isSegmentAnnotation,
  newAnnotationId,
  stepRadius,
  textFontSize,
  type Annotation,
  type DragPreview,
  type Handle,
  type HandleId,
  type Point,
  type Rect,
} from './model';

/** The normalised box between two points. */
export function boxFromPoints(x1: number, y1: number, x2: number, y2: number): Rect {
  return { x: Math.min(x1, x2), y: Math.min(y1, y2), w: Math.abs(x2 - x1), h: Math.abs(y2 - y1) };
}

/** The mark a drag describes, with a new id. */
export function annotationFromDrag(
  drag: DragPreview,
  color: string,
  thickness: number,
  filled: boolean,
): Annotation {
  const id = newAnnotationId();
  if (drag.kind === 'freehand') {
    return { id, type: 'freehand', points: drag.points, color, thickness };
  }
  const { startX, startY, endX, endY } = drag;
  const box = boxFromPoints(startX, startY, endX, endY);
  switch (drag.kind) {
    case 'rect':
    case 'ellipse':
      return { id, type: drag.kind, ...box, color, thickness, filled };
    case 'highlight':
      return { id, type: 'highlight', ...box, color, thickness };
    case 'bubble':
    case 'round-bubble':
      return {
        id,
        type: 'bubble',
        shape: drag.kind === 'round-bubble' ? 'round' : 'rect',
        ...box,
        text: '',
        fontSize: textFontSize(thickness),
        fontFamily: DEFAULT_FONT_FAMILY,
        bold: false,
        italic: false,
        underline: false,
        highlightBg: false,
        color,
        thickness,
      };
    case 'line':
    case 'arrow':
      return { id, type: drag.kind, x1: startX, y1: startY, x2: endX, y2: endY, color, thickness };
  }
}

/** Whether a finished drag is big enough to become a mark: past the drag
 *  threshold, and drawing something (a mark that draws nothing would only add
 *  an undo step that seems to do nothing). */
export function isBigEnough(a: Annotation): boolean {
  switch (a.type) {
    case 'rect':
      return a.w > 2 || a.h > 2;
    case 'ellipse':
      // Radii under 1 draw nothing.
      return (a.w > 2 || a.h > 2) && a.w >= 2 && a.h >= 2;
    case 'highlight':
      // A fill without an outline: it needs an area.
      return (a.w > 2 || a.h > 2) && a.w >= 1 && a.h >= 1;
    case 'bubble':
      // Its outline needs 4 × 4.
      return (a.w > 2 || a.h > 2) && a.w >= 4 && a.h >= 4;
    case 'line':
    case 'arrow':
      return Math.hypot(a.x2 - a.x1, a.y2 - a.y1) > 4;
    case 'freehand':
      return a.points.length > 1;
    case 'text':
    case 'step':
      return true;
  }
}

export const textLines = (text: string) => text.split('\n');

/** Estimated bounds: exact for boxes, lines and steps; estimated for text. */
export function annotationBounds(a: Annotation): Rect {
  switch (a.type) {
    case 'rect':
    case 'ellipse':
    case 'highlight':
    case 'bubble':
      return { x: a.x, y: a.y, w: a.w, h: a.h };
    case 'line':
    case 'arrow':
      return boxFromPoints(a.x1, a.y1, a.x2, a.y2);
    case 'freehand':
      return pointsBounds(a.points);
    case 'text': {
      const lines = textLines(a.text);
      const longest = Math.max(...lines.map((line) => Array.from(line).length));
      return { x: a.x, y: a.y, w: longest * a.fontSize * CHAR_WIDTH, h: lines.length * a.fontSize * LINE_HEIGHT };
    }
    case 'step': {
      const r = stepRadius(a.thickness);
      return { x: a.cx - r, y: a.cy - r, w: 2 * r, h: 2 * r };
    }
  }
}

function pointsBounds(points: readonly Point[]): Rect {
  if (points.length === 0) return { x: 0, y: 0, w: 0, h: 0 };
  const xs = points.map((p) => p[0]);
  const ys = points.map((p) => p[1]);
  const x = Math.min(...xs);
  const y = Math.min(...ys);
  return { x, y, w: Math.max(...xs) - x, h: Math.max(...ys) - y };
}

export function moveAnnotation(a: Annotation, dx: number, dy: number): Annotation {
  switch (a.type) {
    case 'rect':
    case 'ellipse':
    case 'highlight':
    case 'bubble':
    case 'text':
      return { ...a, x: a.x + dx, y: a.y + dy };
    case 'line':
    case 'arrow':
      return { ...a, x1: a.x1 + dx, y1: a.y1 + dy, x2: a.x2 + dx, y2: a.y2 + dy };
    case 'freehand':
      return { ...a, points: a.points.map(([x, y]) => [x + dx, y + dy] as const) };
    case 'step':
      return { ...a, cx: a.cx + dx, cy: a.cy + dy };
  }
}

export function annotationHandles(a: Annotation): Handle[] {
  if (isSegmentAnnotation(a)) {
    return [
      { id: 'p1', x: a.x1, y: a.y1 },
      { id: 'p2', x: a.x2, y: a.y2 },
    ];
  }
  if (a.type === 'step') return [{ id: 'radius', x: a.cx + stepRadius(a.thickness), y: a.cy }];
  const { x, y, w, h } = annotationBounds(a);
  return [
    { id: 'nw', x, y },
    { id: 'n', x: x + w / 2, y },
    { id: 'ne', x: x + w, y },
    { id: 'e', x: x + w, y: y + h / 2 },
    { id: 'se', x: x + w, y: y + h },
    { id: 's', x: x + w / 2, y: y + h },
    { id: 'sw', x, y: y + h },
    { id: 'w', x, y: y + h / 2 },
  ];
}

/** The first handle, in handle order, within `tolerance` of the point in x and in y. */
export function handleAt(a: Annotation, px: number, py: number, tolerance: number): HandleId | null {
  const hit = annotationHandles(a).find((h) => Math.abs(h.x - px) <= tolerance && Math.abs(h.y - py) <= tolerance);
  return hit ? hit.id : null;
}

/** The box after dragging a box handle by (dx, dy), kept at least 6 × 6 with its far edges fixed. */
export function resizeBox(old: Rect, handle: HandleId, dx: number, dy: number): Rect {
  let { x, y, w, h } = old;
  if (handle.includes('w')) {
    x += dx;
    w -= dx;
  }
  if (handle.includes('e')) w += dx;
  if (handle.includes('n')) {
    y += dy;
    h -= dy;
  }
  if (handle.includes('s')) h += dy;
  if (w < MIN_RESIZE_BOX) {
    w = MIN_RESIZE_BOX;
    x = old.x + old.w - MIN_RESIZE_BOX;
  }
  if (h < MIN_RESIZE_BOX) {
    h = MIN_RESIZE_BOX;
    y = old.y + old.h - MIN_RESIZE_BOX;
  }
  return { x, y, w, h };
}

/** `a` as it was before the drag, resized by a handle dragged (dx, dy) from where the drag began. */
export function resizeByHandle(a: Annotation, handle: HandleId, dx: number, dy: number): Annotation {
  switch (a.type) {
    case 'line':
    case 'arrow':
      if (handle === 'p1') return { ...a, x1: a.x1 + dx, y1: a.y1 + dy };
      if (handle === 'p2') return { ...a, x2: a.x2 + dx, y2: a.y2 + dy };
      return a;
    case 'step': {
      if (handle !== 'radius') return a;
      const radius = Math.max(10, stepRadius(a.thickness) + dx);
      const thickness = clamp(Math.round((radius - 14) / 2), THICKNESS_RANGE[0], THICKNESS_RANGE[1]);
      return { ...a, thickness };
    }
    default:
      break;
  }
  if (handle === 'p1' || handle === 'p2' || handle === 'radius') return a;
  const old = annotationBounds(a);
  const box = resizeBox(old, handle, dx, dy);
  switch (a.type) {
    case 'rect':
    case 'ellipse':
    case 'highlight':
    case 'bubble':
      return { ...a, ...box };
    case 'text': {
      if (old.w < 1 || old.h < 1) return a;
      const scale = Math.max(box.w / old.w, box.h / old.h);
      const fontSize = clamp(Math.round(a.fontSize * scale), TEXT_FONT_RANGE[0], TEXT_FONT_RANGE[1]);
      return { ...a, fontSize, x: box.x, y: box.y };
    }
    case 'freehand': {
      if (old.w < 1 || old.h < 1) return a;
      const sx = box.w / old.w;
      const sy = box.h / old.h;
      return {
        ...a,
        points: a.points.map(([x, y]) => [box.x + (x - old.x) * sx, box.y + (y - old.y) * sy] as const),
      };
    }
  }
}

export function cursorForHandle(handle: HandleId): string {
  switch (handle) {
    case 'nw':
    case 'se':
      return 'nwse-resize';
    case 'ne':
    case 'sw':
      return 'nesw-resize';
    case 'n':
    case 's':
      return 'ns-resize';
    case 'e':
    case 'w':
    case 'radius':
      return 'ew-resize';
    case 'p1':
    case 'p2':
      return 'move';
  }
}

/** Distance from a point to a segment; a zero-length segment measures to its first point. */
export function distanceToSegment(px: number, py: number, x1: number, y1: number, x2: number, y2: number): number {
  const vx = x2 - x1;
  const vy = y2 - y1;
  const lengthSquared = vx * vx + vy * vy;
  if (lengthSquared === 0) return Math.hypot(px - x1, py - y1);
  const t = clamp(((px - x1) * vx + (py - y1) * vy) / lengthSquared, 0, 1);
  return Math.hypot(px - (x1 + t * vx), py - (y1 + t * vy));
}
