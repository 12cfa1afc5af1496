// Drawing of annotations on a 2D canvas context, one annotation per call,
// and of the selection overlay with its handles.
import { annotationBounds, annotationHandles, textLines } from './geometry';
import {
  ARROW_HEAD_HALF_ANGLE,
  HIGHLIGHT_OPACITY,
  LINE_HEIGHT,
  arrowHeadLength,
  fontString,
  stepRadius,
  type Annotation,
  type BubbleAnnotation,
} from './model';

/** The part of CanvasRenderingContext2D that annotations are drawn with. */
export type DrawingContext = Pick<
  CanvasRenderingContext2D,
  | 'save'
  | 'restore'
  | 'beginPath'
  | 'closePath'
  | 'moveTo'
  | 'lineTo'
  | 'quadraticCurveTo'
  | 'arc'
  | 'ellipse'
  | 'fill'
  | 'stroke'
  | 'fillRect'
  | 'strokeRect'
  | 'fillText'
  | 'measureText'
  | 'setLineDash'
  | 'strokeStyle'
  | 'fillStyle'
  | 'lineWidth'
  | 'lineJoin'
  | 'lineCap'
  | 'globalAlpha'
  | 'font'
  | 'textAlign'
  | 'textBaseline'
>;

export const TEXT_HIGHLIGHT_COLOR = 'rgba(254, 240, 138, 0.65)';
export const SELECTION_COLOR = 'rgba(59, 130, 246, 0.95)';
export const HANDLE_FILL = '#3b82f6';
export const HANDLE_OUTLINE = '#ffffff';
export const STEP_TEXT_COLOR = '#ffffff';
export const STEP_FONT_FAMILY = 'Inter, system-ui, sans-serif';

/** Greedy word wrap of each line; an empty line stays empty and words are never broken. */
export function wrapText(ctx: Pick<DrawingContext, 'measureText'>, text: string, width: number): string[] {
  const out: string[] = [];
  for (const line of textLines(text)) {
    if (line === '') {
      out.push('');
      continue;
    }
    let current = '';
    for (const word of line.split(/\s+/)) {
      if (word === '') continue;
      const candidate = current === '' ? word : `${current} ${word}`;
      if (ctx.measureText(candidate).width > width && current !== '') {
        out.push(current);
        current = word;
      } else {
        current = candidate;
      }
    }
    if (current !== '') out.push(current);
  }
  return out;
}

/** Lines from their top-left (x, y) with the context's font, line height size × 1.2. */
export function drawTextLines(
  ctx: DrawingContext,
  lines: readonly string[],
  x: number,
  y: number,
  size: number,
  color: string,
  underline: boolean,
  highlightBg: boolean,
): void {
  const lineHeight = size * LINE_HEIGHT;
  const widths = lines.map((line) => ctx.measureText(line).width);
  ctx.save();
  if (highlightBg) {
    ctx.fillStyle = TEXT_HIGHLIGHT_COLOR;
    widths.forEach((m, i) => {
      if (m > 0) ctx.fillRect(x - 2, y + i * lineHeight - 1, m + 4, size + 4);
    });
  }
  ctx.fillStyle = color;
  ctx.textBaseline = 'top';
  ctx.textAlign = 'left';
  lines.forEach((line, i) => ctx.fillText(line, x, y + i * lineHeight));
  if (underline) {
    ctx.strokeStyle = color;
    ctx.lineWidth = Math.max(1, size * 0.06);
    ctx.lineCap = 'butt';
    widths.forEach((m, i) => {
      if (m <= 0) return;
      const lineY = y + i * lineHeight + size * 0.98;
      ctx.beginPath();
      ctx.moveTo(x, lineY);
      ctx.lineTo(x + m, lineY);
      ctx.stroke();
    });
  }
  ctx.restore();
}

/** A shaft ending inside a filled triangular head whose tip is (x2, y2). */
export function drawArrow(ctx: DrawingContext, x1: number, y1: number, x2: number, y2: number, thickness: number) {
  const angle = Math.atan2(y2 - y1, x2 - x1);
  const head = arrowHeadLength(thickness);
  // The head's base lies head·cos(half angle) back from the tip; the shaft
  // ends half its width past it, inside the head, so no seam or gap shows
  // between them at any thickness.
  const shaftEnd = head * Math.cos(ARROW_HEAD_HALF_ANGLE) - thickness / 2;
  ctx.lineCap = 'butt';
  ctx.beginPath();
  ctx.moveTo(x1, y1);
  ctx.lineTo(x2 - shaftEnd * Math.cos(angle), y2 - shaftEnd * Math.sin(angle));
  ctx.stroke();
  ctx.beginPath();
  ctx.moveTo(x2, y2);
  ctx.lineTo(x2 - head * Math.cos(angle - ARROW_HEAD_HALF_ANGLE), y2 - head * Math.sin(angle - ARROW_HEAD_HALF_ANGLE));
  ctx.lineTo(x2 - head * Math.cos(angle + ARROW_HEAD_HALF_ANGLE), y2 - head * Math.sin(angle + ARROW_HEAD_HALF_ANGLE));
  ctx.closePath();
  ctx.fill();
}

/** A rounded box with a tail hanging below its bottom edge near the left corner. */
export function drawRectBubble(ctx: DrawingContext, x: number, y: number, w: number, h: number) {
  if (w < 4 || h < 4) return;
  const r = Math.min(10, w / 3, h / 3);
  const tailOffset = Math.min(14, w / 3);
  const tailLength = Math.min(12, h / 3);
  ctx.beginPath();
  ctx.moveTo(x + r, y);
  ctx.lineTo(x + w - r, y);
  ctx.quadraticCurveTo(x + w, y, x + w, y + r);
  ctx.lineTo(x + w, y + h - r);
  ctx.quadraticCurveTo(x + w, y + h, x + w - r, y + h);
  ctx.lineTo(x + tailOffset + r, y + h);
  ctx.lineTo(x + tailOffset, y + h + tailLength);
  ctx.lineTo(x + r, y + h);
  ctx.quadraticCurveTo(x, y + h, x, y + h - r);
  ctx.lineTo(x, y + r);
  ctx.quadraticCurveTo(x, y, x + r, y);
  ctx.closePath();
  ctx.stroke();
}

/** The ellipse inscribed in the box, without a tail. */
export function drawRoundBubble(ctx: DrawingContext, x: number, y: number, w: number, h: number) {
  if (w < 4 || h < 4) return;
  ctx.beginPath();
  ctx.ellipse(x + w / 2, y + h / 2, w / 2, h / 2, 0, 0, Math.PI * 2);
  ctx.stroke();
}

function drawBubble(ctx: DrawingContext, a: BubbleAnnotation) {
  if (a.shape === 'round') drawRoundBubble(ctx, a.x, a.y, a.w, a.h);
  else drawRectBubble(ctx, a.x, a.y, a.w, a.h);
  const inset = a.shape === 'round' ? Math.max(10, a.w * 0.12) : 10;
  const innerWidth = a.w - 2 * inset;
  if (a.text.trim() === '' || innerWidth <= 10) return;
  ctx.font = fontString(a.fontSize, a.fontFamily, a.bold, a.italic);
  const lines = wrapText(ctx, a.text, innerWidth);
  drawTextLines(ctx, lines, a.x + inset, a.y + inset, a.fontSize, a.color, a.underline, a.highlightBg);
}

export function drawAnnotation(ctx: DrawingContext, a: Annotation): void {
  ctx.save();
  ctx.strokeStyle = a.color;
  ctx.fillStyle = a.color;
  ctx.lineWidth = a.thickness;
  ctx.lineJoin = 'round';
  ctx.lineCap = 'round';
  switch (a.type) {
    case 'rect':
      if (a.filled) ctx.fillRect(a.x, a.y, a.w, a.h);
      ctx.strokeRect(a.x, a.y, a.w, a.h);
      break;
    case 'ellipse': {
      const rx = Math.abs(a.w / 2);
      const ry = Math.abs(a.h / 2);
      if (rx < 1 || ry < 1) break;
      ctx.beginPath();
      ctx.ellipse(a.x + a.w / 2, a.y + a.h / 2, rx, ry, 0, 0, Math.PI * 2);
      if (a.filled) ctx.fill();
      ctx.stroke();
      break;
    }
    case 'highlight':
      ctx.globalAlpha = HIGHLIGHT_OPACITY;
      ctx.fillRect(a.x, a.y, a.w, a.h);
      break;
    case 'bubble':
      drawBubble(ctx, a);
      break;
    case 'line':
      ctx.beginPath();
      ctx.moveTo(a.x1, a.y1);
      ctx.lineTo(a.x2, a.y2);
      ctx.stroke();
      break;
    case 'arrow':
      drawArrow(ctx, a.x1, a.y1, a.x2, a.y2, a.thickness);
      break;
    case 'freehand':
      if (a.points.length < 2) break;
      ctx.beginPath();
      ctx.moveTo(a.points[0][0], a.points[0][1]);
      for (const [x, y] of a.points.slice(1)) ctx.lineTo(x, y);
      ctx.stroke();
      break;
    case 'text':
      ctx.font = fontString(a.fontSize, a.fontFamily, a.bold, a.italic);
      drawTextLines(ctx, textLines(a.text), a.x, a.y, a.fontSize, a.color, a.underline, a.highlightBg);
      break;
    case 'step': {
      const r = stepRadius(a.thickness);
      ctx.beginPath();
      ctx.arc(a.cx, a.cy, r, 0, Math.PI * 2);
      ctx.fill();
      ctx.fillStyle = STEP_TEXT_COLOR;
      ctx.font = `bold ${Math.round(r * 1.1)}px ${STEP_FONT_FAMILY}`;
      ctx.textAlign = 'center';
      ctx.textBaseline = 'middle';
      ctx.fillText(String(a.number), a.cx, a.cy + 1);
      break;
    }
  }
  ctx.restore();
}

/** The dashed frame (not for lines, arrows and steps) and the n × n handles of a selected mark. */
export function drawSelectionOverlay(ctx: DrawingContext, a: Annotation, handleSize: number): void {
  ctx.save();
  if (a.type !== 'line' && a.type !== 'arrow' && a.type !== 'step') {
    const b = annotationBounds(a);
    const grow = Math.max(4, handleSize * 0.6);
    ctx.setLineDash([6, 4]);
    ctx.lineWidth = 1.5;
    ctx.strokeStyle = SELECTION_COLOR;
    ctx.strokeRect(b.x - grow, b.y - grow, b.w + 2 * grow, b.h + 2 * grow);
    ctx.setLineDash([]);
  }
  ctx.fillStyle = HANDLE_FILL;
  ctx.strokeStyle = HANDLE_OUTLINE;
  ctx.lineWidth = Math.max(1, handleSize * 0.15);
  for (const h of annotationHandles(a)) {
    const left = h.x - handleSize / 2;
    const top = h.y - handleSize / 2;
    ctx.fillRect(left, top, handleSize, handleSize);
    ctx.strokeRect(left, top, handleSize, handleSize);
  }
  ctx.restore();
}
