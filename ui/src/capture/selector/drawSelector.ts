// Draws the region selector: the frozen capture, the dimming around the
// selection with its frame, corners and size label, the hint, and in scroll
// mode the banner that says what happens after the selection. It draws on
// the page's canvas, or records the same drawing for the native layer over
// a frozen screen (layerRecorder.ts).
import type { CaptureImage } from '../captureImage';
import {
  dimAreas,
  hintPlacement,
  imageRectToScreen,
  scrollBannerBox,
  sizeLabelPlacement,
  sizeLabelText,
  type Rect,
} from './regionMapping';

export const REGION_HINT = 'Click and drag to select region  •  ESC to cancel';
export const SCROLL_HINT = 'Drag to select the scrollable region  •  ESC to cancel';
export const SCROLL_TITLE = 'SCROLL CAPTURE MODE';

/** The native side scrolls by itself on every system, so the banner says so. */
export const scrollBannerLine = (stopLabel: string) =>
  `After selecting, the app auto-scrolls to the bottom  •  ${stopLabel} to stop early`;

const DIM = 'rgba(0,0,0,0.5)';
const ACCENT = '#4af';
const LABEL_FONT = 'bold 13px monospace';
/** How far the frame's stroke and corner squares (and their antialiasing) reach outside the selection. */
const MARK_REACH = 6;

/** The calls the selector draws with: a canvas's 2D context, or a recorder of the same calls. */
export interface SelectorContext {
  fillStyle: string | CanvasGradient | CanvasPattern;
  strokeStyle: string | CanvasGradient | CanvasPattern;
  lineWidth: number;
  font: string;
  textAlign: CanvasTextAlign;
  textBaseline: CanvasTextBaseline;
  setTransform(a: number, b: number, c: number, d: number, e: number, f: number): void;
  drawImage(image: CanvasImageSource, x: number, y: number, w: number, h: number): void;
  fillRect(x: number, y: number, w: number, h: number): void;
  strokeRect(x: number, y: number, w: number, h: number): void;
  measureText(text: string): { width: number };
  fillText(text: string, x: number, y: number): void;
}

export interface SelectorScene {
  readonly image: CaptureImage;
  /** CSS pixels of the canvas as shown. */
  readonly width: number;
  readonly height: number;
  /** Device pixels per CSS pixel. */
  readonly ratio: number;
  /** In image pixels; null for none. */
  readonly selection: Rect | null;
  readonly scroll: boolean;
  readonly menuBarHeight: number;
  readonly stopLabel: string;
}

function labelPlacement(ctx: SelectorContext, sel: Rect, scene: SelectorScene) {
  ctx.font = LABEL_FONT;
  const screen = imageRectToScreen(sel, scene.width, scene.height, scene.image);
  return sizeLabelPlacement(screen, scene.width, ctx.measureText(sizeLabelText(sel)).width);
}

function drawLabel(ctx: SelectorContext, sel: Rect, scene: SelectorScene) {
  const text = sizeLabelText(sel);
  const place = labelPlacement(ctx, sel, scene);
  ctx.fillStyle = 'rgba(0,0,0,0.75)';
  ctx.fillRect(place.box.x, place.box.y, place.box.w, place.box.h);
  ctx.fillStyle = '#fff';
  ctx.fillText(text, place.left, place.baseline);
}

function drawSelection(ctx: SelectorContext, sel: Rect, scene: SelectorScene) {
  const { width, height } = scene;
  const s = imageRectToScreen(sel, width, height, scene.image);
  ctx.fillStyle = DIM;
  for (const area of dimAreas(s, width, height)) ctx.fillRect(area.x, area.y, area.w, area.h);
  ctx.strokeStyle = ACCENT;
  ctx.lineWidth = 2;
  ctx.strokeRect(s.x, s.y, s.w, s.h);
  ctx.fillStyle = ACCENT;
  for (const [cx, cy] of [
    [s.x, s.y],
    [s.x + s.w, s.y],
    [s.x, s.y + s.h],
    [s.x + s.w, s.y + s.h],
  ]) {
    ctx.fillRect(cx - 4, cy - 4, 8, 8);
  }
  drawLabel(ctx, sel, scene);
}

function drawHint(ctx: SelectorContext, scene: SelectorScene) {
  const text = scene.scroll ? SCROLL_HINT : REGION_HINT;
  ctx.font = '14px system-ui, sans-serif';
  const place = hintPlacement(scene.width, scene.height, ctx.measureText(text).width);
  ctx.fillStyle = 'rgba(0,0,0,0.7)';
  ctx.fillRect(place.box.x, place.box.y, place.box.w, place.box.h);
  ctx.fillStyle = '#fff';
  ctx.fillText(text, place.left, place.baseline);
}

function drawScrollBanner(ctx: SelectorContext, scene: SelectorScene) {
  const line = scrollBannerLine(scene.stopLabel);
  const titleFont = 'bold 16px system-ui, sans-serif';
  const lineFont = '13px system-ui, sans-serif';
  ctx.font = titleFont;
  const titleWidth = ctx.measureText(SCROLL_TITLE).width;
  ctx.font = lineFont;
  const lineWidth = ctx.measureText(line).width;
  const box = scrollBannerBox(scene.width, titleWidth, lineWidth, scene.menuBarHeight);
  ctx.fillStyle = 'rgba(15, 23, 42, 0.92)';
  ctx.fillRect(box.x, box.y, box.w, box.h);
  ctx.strokeStyle = '#3b82f6';
  ctx.lineWidth = 2;
  ctx.strokeRect(box.x, box.y, box.w, box.h);
  ctx.font = titleFont;
  ctx.fillStyle = '#60a5fa';
  ctx.fillText(SCROLL_TITLE, box.x + (box.w - titleWidth) / 2, box.y + 24);
  ctx.font = lineFont;
  ctx.fillStyle = '#cbd5e1';
  ctx.fillText(line, box.x + (box.w - lineWidth) / 2, box.y + 44);
}

const hasArea = (sel: Rect | null): sel is Rect => sel !== null && !(sel.w === 0 && sel.h === 0);

export function drawSelector(ctx: SelectorContext, scene: SelectorScene) {
  const { width, height, selection } = scene;
  ctx.setTransform(scene.ratio, 0, 0, scene.ratio, 0, 0);
  ctx.textAlign = 'left';
  ctx.textBaseline = 'alphabetic';
  ctx.drawImage(scene.image as CanvasImageSource, 0, 0, width, height);
  if (!hasArea(selection)) {
    ctx.fillStyle = DIM;
    ctx.fillRect(0, 0, width, height);
  } else {
    drawSelection(ctx, selection, scene);
  }
  drawHint(ctx, scene);
  if (scene.scroll) drawScrollBanner(ctx, scene);
}

/**
 * The part of the screen (CSS pixels) that a selection changes against the
 * fully dimmed screen: the selection itself with its frame and corners, and
 * its size label. Null for no selection.
 */
export function selectionMarks(ctx: SelectorContext, sel: Rect | null, scene: SelectorScene): Rect | null {
  if (!hasArea(sel)) return null;
  const s = imageRectToScreen(sel, scene.width, scene.height, scene.image);
  const frame = { x: s.x - MARK_REACH, y: s.y - MARK_REACH, w: s.w + 2 * MARK_REACH, h: s.h + 2 * MARK_REACH };
  return unionRect(frame, inflate(labelPlacement(ctx, sel, scene).box, 1));
}

const inflate = (r: Rect, by: number): Rect => ({ x: r.x - by, y: r.y - by, w: r.w + 2 * by, h: r.h + 2 * by });

export function unionRect(a: Rect | null, b: Rect | null): Rect | null {
  if (!a) return b;
  if (!b) return a;
  const x = Math.min(a.x, b.x);
  const y = Math.min(a.y, b.y);
  return { x, y, w: Math.max(a.x + a.w, b.x + b.w) - x, h: Math.max(a.y + a.h, b.y + b.h) - y };
}

/**
 * Redraws only `area` (CSS pixels): everything is drawn again as it is, but
 * clipped to the whole device pixels around the area, so a pointer move
 * repaints the strip it changed and not the screen.
 */
export function redrawSelectorArea(ctx: CanvasRenderingContext2D, scene: SelectorScene, area: Rect) {
  const r = scene.ratio;
  const x0 = Math.max(0, Math.floor(area.x * r));
  const y0 = Math.max(0, Math.floor(area.y * r));
  const x1 = Math.min(ctx.canvas.width, Math.ceil((area.x + area.w) * r));
  const y1 = Math.min(ctx.canvas.height, Math.ceil((area.y + area.h) * r));
  if (x1 <= x0 || y1 <= y0) return;
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.beginPath();
  ctx.rect(x0, y0, x1 - x0, y1 - y0);
  ctx.clip();
  drawSelector(ctx, scene);
  ctx.restore();
}
