import { describe, expect, it } from 'vitest';
import {
  annotationBounds,
  annotationFromDrag,
  annotationHandles,
  cursorForHandle,
  handleAt,
  isBigEnough,
  moveAnnotation,
  resizeByHandle,
} from './geometry';
import {
  fontString,
  newAnnotationId,
  stepRadius,
  textFontSize,
  type Annotation,
  type DragPreview,
  type HandleId,
} from './model';

const base = { id: 'a', color: '#ef4444', thickness: 4 };
const rect: Annotation = { ...base, type: 'rect', x: 10, y: 20, w: 100, h: 50, filled: false };
const text = (value: string, fontSize = 20): Annotation => ({
  ...base,
  type: 'text',
  x: 10,
  y: 20,
  text: value,
  fontSize,
  fontFamily: 'Arial, sans-serif',
  bold: false,
  italic: false,
  underline: false,
  highlightBg: false,
});
const step = (thickness: number): Annotation => ({ ...base, thickness, type: 'step', cx: 50, cy: 60, number: 1 });
const line: Annotation = { ...base, type: 'line', x1: 30, y1: 40, x2: 10, y2: 5 };
const freehand: Annotation = { ...base, type: 'freehand', points: [[10, 10], [30, 20], [20, 50]] };

const drag = (kind: Exclude<DragPreview['kind'], 'freehand'>, sx: number, sy: number, ex: number, ey: number): DragPreview => ({
  kind,
  startX: sx,
  startY: sy,
  endX: ex,
  endY: ey,
});

/** The record without its generated id. */
const withoutId = (a: Annotation) => {
  const { id: _id, ...rest } = a;
  return rest;
};

describe('model helpers', () => {
  it('writes ids as base-36 time, "-", base-36 random below a million', () => {
    expect(newAnnotationId(1000, () => 0.999999)).toBe('rs-lflr');
    expect(newAnnotationId(1700000000000, () => 0)).toBe('loyw3v28-0');
    expect(newAnnotationId()).toMatch(/^[0-9a-z]+-[0-9a-z]+$/);
  });

  it.each([
    [20, 'Arial, sans-serif', true, true, 'italic bold 20px Arial, sans-serif'],
    [14, 'Georgia, serif', false, true, 'italic 14px Georgia, serif'],
    [30, 'Inter', true, false, 'bold 30px Inter'],
    [8, 'Inter', false, false, '8px Inter'],
  ])('font string of %dpx %s bold=%s italic=%s', (size, family, bold, italic, expected) => {
    expect(fontString(size, family, bold, italic)).toBe(expected);
  });
});

describe('annotationFromDrag', () => {
  it.each<[string, DragPreview, boolean, object]>([
    ['a reversed rectangle drag is normalised', drag('rect', 40, 30, 10, 5), true, { type: 'rect', x: 10, y: 5, w: 30, h: 25, filled: true }],
    ['an ellipse keeps the fill flag', drag('ellipse', 0, 0, 8, 6), false, { type: 'ellipse', x: 0, y: 0, w: 8, h: 6, filled: false }],
    ['a highlight has no fill flag', drag('highlight', 5, 5, 1, 9), true, { type: 'highlight', x: 1, y: 5, w: 4, h: 4 }],
    ['a line keeps the drag direction', drag('line', 40, 30, 10, 5), false, { type: 'line', x1: 40, y1: 30, x2: 10, y2: 5 }],
    ['an arrow points at the end of the drag', drag('arrow', 1, 2, 3, 4), false, { type: 'arrow', x1: 1, y1: 2, x2: 3, y2: 4 }],
  ])('%s', (_name, preview, filled, expected) => {
    const a = annotationFromDrag(preview, '#22c55e', 6, filled);
    expect(withoutId(a)).toEqual({ ...expected, color: '#22c55e', thickness: 6 });
  });

  it.each([
    ['bubble', 'rect'],
    ['round-bubble', 'round'],
  ] as const)('a %s drag previews an empty bubble of shape %s in the default font', (kind, shape) => {
    const a = annotationFromDrag(drag(kind, 50, 60, 10, 20), '#3b82f6', 4, true);
    expect(withoutId(a)).toEqual({
      type: 'bubble',
      shape,
      x: 10,
      y: 20,
      w: 40,
      h: 40,
      text: '',
      fontSize: textFontSize(4),
      fontFamily: 'Inter, system-ui, sans-serif',
      bold: false,
      italic: false,
      underline: false,
      highlightBg: false,
      color: '#3b82f6',
      thickness: 4,
    });
    expect(textFontSize(4)).toBe(26);
  });

  it('a freehand drag keeps its points in drawing order', () => {
    const a = annotationFromDrag({ kind: 'freehand', points: [[3, 4], [1, 2], [5, 0]] }, '#111111', 2, false);
    expect(withoutId(a)).toEqual({ type: 'freehand', points: [[3, 4], [1, 2], [5, 0]], color: '#111111', thickness: 2 });
  });

  it('gives every mark a new id', () => {
    const d = drag('rect', 0, 0, 10, 10);
    expect(annotationFromDrag(d, 'red', 1, false).id).not.toBe('');
  });

  it.each<[string, DragPreview, boolean]>([
    ['rectangle 2 × 2', drag('rect', 0, 0, 2, 2), false],
    ['rectangle 3 × 0', drag('rect', 0, 0, 3, 0), true],
    ['rectangle 0 × 3, reversed', drag('rect', 5, 5, 5, 2), true],
    ['ellipse 2 × 2', drag('ellipse', 0, 0, -2, -2), false],
    ['ellipse 10 × 1 (draws nothing)', drag('ellipse', 0, 0, 10, 1), false],
    ['ellipse 3 × 2', drag('ellipse', 0, 0, 3, 2), true],
    ['highlight 200 × 0, a horizontal swipe (draws nothing)', drag('highlight', 0, 5, 200, 5), false],
    ['highlight 2.5 × 0.5 (draws nothing)', drag('highlight', 0, 0, 2.5, 0.5), false],
    ['highlight 3 × 1', drag('highlight', 0, 0, 3, 1), true],
    ['bubble 2 × 2', drag('bubble', 0, 0, 2, 2), false],
    ['bubble 40 × 3 (no outline)', drag('bubble', 0, 0, 40, 3), false],
    ['round bubble 4 × 4', drag('round-bubble', 0, 0, 4, 4), true],
    ['line of length 4', drag('line', 0, 0, 4, 0), false],
    ['line of length 4.24', drag('line', 0, 0, 3, 3), true],
    ['arrow of length 4', drag('arrow', 10, 10, 10, 6), false],
    ['arrow of length 5', drag('arrow', 0, 0, -3, -4), true],
    ['freehand of one point', { kind: 'freehand', points: [[1, 1]] }, false],
    ['freehand of two points', { kind: 'freehand', points: [[1, 1], [1, 1]] }, true],
  ])('%s is big enough: %s', (_name, preview, expected) => {
    expect(isBigEnough(annotationFromDrag(preview, 'red', 4, false))).toBe(expected);
  });
});

describe('annotationBounds', () => {
  it.each<[string, Annotation, object]>([
    ['a box is itself', rect, { x: 10, y: 20, w: 100, h: 50 }],
    ['a line is the box of its end points', line, { x: 10, y: 5, w: 20, h: 35 }],
    ['a freehand is the box around its points', freehand, { x: 10, y: 10, w: 20, h: 40 }],
    ['a freehand without points is empty', { ...base, type: 'freehand', points: [] }, { x: 0, y: 0, w: 0, h: 0 }],
    ['a text of "ab" and "abcd" at 20 px is 44 × 48', text('ab\nabcd'), { x: 10, y: 20, w: 44, h: 48 }],
    ['an empty text has one line and no width', text(''), { x: 10, y: 20, w: 0, h: 24 }],
    ['a step of thickness 4 is the square around radius 22', step(4), { x: 28, y: 38, w: 44, h: 44 }],
  ])('%s', (_name, a, expected) => {
    expect(annotationBounds(a)).toEqual(expected);
  });

  it('the step radius is thickness × 2 + 14', () => {
    expect([1, 4, 28].map(stepRadius)).toEqual([16, 22, 70]);
  });
});

describe('moveAnnotation', () => {
  it.each<[string, Annotation, object]>([
    ['a box shifts its corner', rect, { x: 13, y: 16 }],
    ['a text shifts its top-left', text('hi'), { x: 13, y: 16 }],
    ['a line shifts both end points', line, { x1: 33, y1: 36, x2: 13, y2: 1 }],
    ['a freehand shifts every point', freehand, { points: [[13, 6], [33, 16], [23, 46]] }],
    ['a step shifts its centre', step(4), { cx: 53, cy: 56 }],
  ])('%s', (_name, a, changed) => {
    const moved = moveAnnotation(a, 3, -4);
    expect(moved).toEqual({ ...a, ...changed });
    expect(moved).not.toBe(a);
  });

  it('leaves the original record unchanged', () => {
    const copy = structuredClone(freehand);
    moveAnnotation(freehand, 5, 5);
    expect(freehand).toEqual(copy);
  });
});

describe('handles', () => {
  it('a box has eight handles on its bounds in order nw, n, ne, e, se, s, sw, w', () => {
    expect(annotationHandles(rect)).toEqual([
      { id: 'nw', x: 10, y: 20 },
      { id: 'n', x: 60, y: 20 },
      { id: 'ne', x: 110, y: 20 },
      { id: 'e', x: 110, y: 45 },
      { id: 'se', x: 110, y: 70 },
      { id: 's', x: 60, y: 70 },
      { id: 'sw', x: 10, y: 70 },
      { id: 'w', x: 10, y: 45 },
    ]);
  });

  it('a text takes its handles from its estimated bounds', () => {
    expect(annotationHandles(text('ab\nabcd')).find((h) => h.id === 'se')).toEqual({ id: 'se', x: 54, y: 68 });
  });

  it('a line and an arrow have their two end points', () => {
    expect(annotationHandles(line)).toEqual([
      { id: 'p1', x: 30, y: 40 },
      { id: 'p2', x: 10, y: 5 },
    ]);
  });

  it('a step has one radius handle right of its centre', () => {
    expect(annotationHandles(step(4))).toEqual([{ id: 'radius', x: 72, y: 60 }]);
  });

  it.each<[string, Annotation, number, number, number, HandleId | null]>([
    ['on a corner', rect, 110, 70, 8, 'se'],
    ['at the edge of the square tolerance', rect, 118, 12, 8, 'ne'],
    ['just outside the tolerance in one axis', rect, 118.5, 20, 8, null],
    ['inside the box, away from the handles', rect, 40, 35, 8, null],
    ['overlapping handles of a tiny box: the first in order wins', { ...rect, w: 2, h: 2 }, 11, 21, 8, 'nw'],
    ['a line end point', line, 12, 7, 8, 'p2'],
    ['the step radius handle', step(4), 70, 62, 8, 'radius'],
  ])('handleAt %s', (_name, a, px, py, tolerance, expected) => {
    expect(handleAt(a, px, py, tolerance)).toBe(expected);
  });

  it.each<[HandleId, string]>([
    ['nw', 'nwse-resize'],
    ['se', 'nwse-resize'],
    ['ne', 'nesw-resize'],
    ['sw', 'nesw-resize'],
    ['n', 'ns-resize'],
    ['s', 'ns-resize'],
    ['e', 'ew-resize'],
    ['w', 'ew-resize'],
    ['p1', 'move'],
    ['p2', 'move'],
    ['radius', 'ew-resize'],
  ])('the cursor of %s is %s', (handle, cursor) => {
    expect(cursorForHandle(handle)).toBe(cursor);
  });
});

describe('resizeByHandle', () => {
  it.each<[string, HandleId, number, number, object]>([
    ['"e" widens', 'e', 20, 99, { x: 10, y: 20, w: 120, h: 50 }],
    ['"w" moves the left edge', 'w', 30, 0, { x: 40, y: 20, w: 70, h: 50 }],
    ['"n" moves the top edge', 'n', 99, -10, { x: 10, y: 10, w: 100, h: 60 }],
    ['"s" lowers the bottom edge', 's', 0, 5, { x: 10, y: 20, w: 100, h: 55 }],
    ['"nw" moves both top-left edges', 'nw', 5, 5, { x: 15, y: 25, w: 95, h: 45 }],
    ['"se" moves both bottom-right edges', 'se', -10, 10, { x: 10, y: 20, w: 90, h: 60 }],
    ['"e" under 6 wide keeps the old right edge', 'e', -200, 0, { x: 104, y: 20, w: 6, h: 50 }],
    ['"w" past the right edge keeps the old right edge', 'w', 150, 0, { x: 104, y: 20, w: 6, h: 50 }],
    ['"n" past the bottom keeps the old bottom edge', 'n', 0, 49, { x: 10, y: 64, w: 100, h: 6 }],
    ['"s" under 6 high keeps the old bottom edge', 's', 0, -48, { x: 10, y: 64, w: 100, h: 6 }],
  ])('a box: %s', (_name, handle, dx, dy, box) => {
    expect(resizeByHandle(rect, handle, dx, dy)).toEqual({ ...rect, ...box });
  });

  it.each(['ellipse', 'highlight'] as const)('a %s takes the new box', (type) => {
    const a = { ...base, type, x: 0, y: 0, w: 10, h: 10, filled: false } as Annotation;
    expect(resizeByHandle(a, 'se', 5, 5)).toMatchObject({ x: 0, y: 0, w: 15, h: 15 });
  });

  it('a bubble takes the new box and keeps its text', () => {
    const bubble = { ...(annotationFromDrag(drag('bubble', 0, 0, 40, 30), 'red', 4, false) as object), text: 'hi' } as Annotation;
    expect(resizeByHandle(bubble, 'sw', -10, 10)).toMatchObject({ x: -10, y: 0, w: 50, h: 40, text: 'hi' });
  });

  it.each<[string, number, HandleId, number, number, object]>([
    ['"se" to twice the width doubles the font size', 20, 'se', 44, 0, { fontSize: 40, x: 10, y: 20 }],
    ['the larger of the two scales wins', 20, 'se', 11, 48, { fontSize: 40 }],
    ['"nw" moves the top-left with the new box', 20, 'nw', -44, -48, { fontSize: 40, x: -34, y: -28 }],
    ['the font size never exceeds 400', 300, 'se', 10000, 0, { fontSize: 400 }],
    ['the font size never falls under 8', 20, 'se', -1000, -1000, { fontSize: 8 }],
  ])('a text: %s', (_name, fontSize, handle, dx, dy, changed) => {
    const a = text('ab\nabcd', fontSize);
    const resized = resizeByHandle(a, handle, dx, dy);
    expect(resized).toMatchObject(changed);
    expect(resized).toMatchObject({ id: a.id, type: 'text', text: 'ab\nabcd' });
  });

  it('an empty text (no width) is not resized', () => {
    const a = text('');
    expect(resizeByHandle(a, 'se', 50, 50)).toBe(a);
  });

  it('a freehand maps its points from the old box into the new one', () => {
    // Bounds (10, 10, 20, 40); "se" by (20, -20) gives (10, 10, 40, 20).
    expect(resizeByHandle(freehand, 'se', 20, -20)).toEqual({
      ...freehand,
      points: [[10, 10], [50, 15], [30, 30]],
    });
  });

  it('a straight horizontal freehand (under 1 pixel high) is not resized', () => {
    const flat: Annotation = { ...base, type: 'freehand', points: [[0, 5], [40, 5.5]] };
    expect(resizeByHandle(flat, 'se', 10, 10)).toBe(flat);
  });

  it.each<[HandleId, object]>([
    ['p1', { x1: 35, y1: 38, x2: 10, y2: 5 }],
    ['p2', { x1: 30, y1: 40, x2: 15, y2: 3 }],
  ])('a line moves only its end point %s', (handle, changed) => {
    expect(resizeByHandle(line, handle, 5, -2)).toEqual({ ...line, ...changed });
  });

  it('a line ignores box handles', () => {
    expect(resizeByHandle(line, 'se', 5, 5)).toBe(line);
  });

  it.each<[string, number, number, number]>([
    ['thickness 4 by 10 px to the right gives radius 32 and thickness 9', 4, 10, 9],
    ['far to the left never gives a thickness under 1', 4, -1000, 1],
    ['far to the right never gives a thickness over 28', 4, 1000, 28],
    ['a vertical drag changes nothing', 4, 0, 4],
  ])('a step: %s', (_name, thickness, dx, expected) => {
    const a = step(thickness);
    expect(resizeByHandle(a, 'radius', dx, 77)).toEqual({ ...a, thickness: expected });
  });
});
