import { describe, expect, it } from 'vitest';
import { hitTestAnnotation, topmostHit } from './hitTest';
import type { Annotation } from './model';
import { recordingContext } from './recordingContext';

const base = { id: 'a', color: '#ef4444', thickness: 4 };
const rect: Annotation = { ...base, type: 'rect', x: 10, y: 20, w: 100, h: 50, filled: false };
const thickLine: Annotation = { ...base, thickness: 10, type: 'line', x1: 0, y1: 0, x2: 100, y2: 0 };
const arrow: Annotation = { ...base, type: 'arrow', x1: 0, y1: 0, x2: 30, y2: 40 };
const dot: Annotation = { ...base, type: 'line', x1: 5, y1: 5, x2: 5, y2: 5 };
const pen: Annotation = { ...base, type: 'freehand', points: [[0, 0], [50, 0], [50, 50]] };
const step: Annotation = { ...base, type: 'step', cx: 100, cy: 100, number: 1 };
const text: Annotation = {
  ...base,
  type: 'text',
  x: 10,
  y: 20,
  text: 'abcd\nab',
  fontSize: 20,
  fontFamily: 'Arial, sans-serif',
  bold: true,
  italic: false,
  underline: false,
  highlightBg: false,
};

describe('hitTestAnnotation', () => {
  // Tolerance is max(6, thickness × 1.5): 6 for thickness 4, 15 for thickness 10.
  it.each<[string, Annotation, number, number, boolean]>([
    ['a rectangle inside its outline', rect, 60, 45, true],
    ['a rectangle on the grown edge', rect, 4, 14, true],
    ['a rectangle just outside the grown edge', rect, 3.9, 45, false],
    ['a rectangle below the grown edge', rect, 60, 76.1, false],
    ['an ellipse in the corner of its box', { ...rect, type: 'ellipse' } as Annotation, 11, 21, true],
    ['a highlight inside', { ...base, type: 'highlight', x: 0, y: 0, w: 10, h: 10 }, 16, 16, true],
    ['a thick line within its tolerance of 15', thickLine, 50, 15, true],
    ['a thick line beyond its tolerance', thickLine, 50, 15.1, false],
    ['a line past its end measures to the end point', thickLine, 110, 11, true],
    ['a line past its end, too far diagonally', thickLine, 112, 12, false],
    ['an arrow along its shaft', arrow, 15, 20, true],
    ['an arrow away from its shaft, inside its box', arrow, 30, 0, false],
    ['a zero-length line measures to its point', dot, 9, 9, true],
    ['a zero-length line, too far', dot, 10, 10, false],
    ['a pen stroke near its second segment', pen, 55, 25, true],
    ['a pen stroke inside its bounds, away from the strokes', pen, 20, 30, false],
    ['a step within radius + tolerance (22 + 6)', step, 128, 100, true],
    ['a step just beyond', step, 100, 128.1, false],
  ])('%s', (_name, a, px, py, expected) => {
    expect(hitTestAnnotation(a, px, py, recordingContext())).toBe(expected);
  });

  it('measures a text with its own font instead of estimating', () => {
    // Measured: 4 characters × 20 × 0.5 = 40 wide (the estimate would be 44); 2 lines × 24 high.
    const ctx = recordingContext();
    expect(hitTestAnnotation(text, 10 + 40 + 6, 30, ctx)).toBe(true);
    expect(hitTestAnnotation(text, 10 + 40 + 6.5, 30, ctx)).toBe(false);
    expect(hitTestAnnotation(text, 20, 20 + 48 + 6, ctx)).toBe(true);
    expect(hitTestAnnotation(text, 20, 20 + 48 + 6.5, ctx)).toBe(false);
  });

  it('sets the font for measuring and restores the context afterwards', () => {
    const ctx = recordingContext();
    ctx.font = '10px serif';
    hitTestAnnotation(text, 0, 0, ctx);
    expect(ctx.calls()).toEqual(['save', 'measureText', 'measureText', 'restore']);
    expect(ctx.ops).toContainEqual(['set', 'font', 'bold 20px Arial, sans-serif']);
    expect(ctx.font).toBe('10px serif');
  });
});

describe('topmostHit', () => {
  const lower: Annotation = { ...rect, id: 'lower' };
  const upper: Annotation = { ...rect, id: 'upper', x: 50 };
  it('tests from the last annotation to the first', () => {
    expect(topmostHit([lower, upper], 60, 40, recordingContext())?.id).toBe('upper');
    expect(topmostHit([lower, upper], 20, 40, recordingContext())?.id).toBe('lower');
    expect(topmostHit([lower, upper], 500, 500, recordingContext())).toBeNull();
  });

  it('skips annotations the filter refuses', () => {
    expect(topmostHit([lower, upper], 60, 40, recordingContext(), (a) => a.id === 'lower')?.id).toBe('lower');
  });
});
