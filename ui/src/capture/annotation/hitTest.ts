// Hit testing of annotations, by geometry: the box first, then the exact
// shape, within a tolerance that grows with the line width. Only texts are
// measured with the canvas context, one measurement per line.
import { distanceToSegment, textLines } from './geometry';
import {
  LINE_HEIGHT,
  fontString,
  hitTolerance,
  stepRadius,
  type Annotation,
  type Rect,
  type TextAnnotation,
} from './model';

/** The part of a 2D context that measures text. */
export interface TextMeasurer {
  font: string;
  save(): void;
  restore(): void;
  measureText(text: string): { width: number };
}

const insideGrown = (r: Rect, grow: number, px: number, py: number) =>
  px >= r.x - grow && px <= r.x + r.w + grow && py >= r.y - grow && py <= r.y + r.h + grow;

/** The box a text covers as drawn: its widest measured line by its lines' height. */
export function measuredTextBox(a: TextAnnotation, ctx: TextMeasurer): Rect {
  const lines = textLines(a.text);
  ctx.save();
  try {
    ctx.font = fontString(a.fontSize, a.fontFamily, a.bold, a.italic);
    const width = Math.max(0, ...lines.map((line) => ctx.measureText(line).width));
    return { x: a.x, y: a.y, w: width, h: lines.length * a.fontSize * LINE_HEIGHT };
  } finally {
    ctx.restore();
  }
}

export function hitTestAnnotation(a: Annotation, px: number, py: number, ctx: TextMeasurer): boolean {
  const tolerance = hitTolerance(a.thickness);
  switch (a.type) {
    case 'rect':
    case 'ellipse':
    case 'highlight':
    case 'bubble':
      return insideGrown(a, tolerance, px, py);
    case 'line':
    case 'arrow':
      return distanceToSegment(px, py, a.x1, a.y1, a.x2, a.y2) <= tolerance;
    case 'freehand':
      return a.points.some(
        (p, i) => i > 0 && distanceToSegment(px, py, a.points[i - 1][0], a.points[i - 1][1], p[0], p[1]) <= tolerance,
      );
    case 'text':
      return insideGrown(measuredTextBox(a, ctx), tolerance, px, py);
    case 'step':
      return Math.hypot(px - a.cx, py - a.cy) <= stepRadius(a.thickness) + tolerance;
  }
}

/** The topmost annotation (last in the list) that passes `accept` and is hit at the point. */
export function topmostHit(
  list: readonly Annotation[],
  px: number,
  py: number,
  ctx: TextMeasurer,
  accept: (a: Annotation) => boolean = () => true,
): Annotation | null {
  for (let i = list.length - 1; i >= 0; i--) {
    const a = list[i];
    if (accept(a) && hitTestAnnotation(a, px, py, ctx)) return a;
  }
  return null;
}
