// Draws the region selector: the frozen capture, the dimming around the
// selection with its frame, corners and size label, the hint, and in scroll
// mode the banner that says what happens after the selection.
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

export interface SelectorScene {
  readonly image: HTMLImageElement;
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

function drawLabel(ctx: CanvasRenderingContext2D, sel: Rect, scene: SelectorScene) {
  const text = sizeLabelText(sel);
  ctx.font = 'bold 13px monospace';
  const screen = imageRectToScreen(sel, scene.width, scene.height, scene.image);
  const place = sizeLabelPlacement(screen, scene.width, ctx.measureText(text).width);
  ctx.fillStyle = 'rgba(0,0,0,0.75)';
  ctx.fillRect(place.box.x, place.box.y, place.box.w, place.box.h);
  ctx.fillStyle = '#fff';
  ctx.fillText(text, place.left, place.baseline);
}

function drawSelection(ctx: CanvasRenderingContext2D, sel: Rect, scene: SelectorScene) {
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

function drawHint(ctx: CanvasRenderingContext2D, scene: SelectorScene) {
  const text = scene.scroll ? SCROLL_HINT : REGION_HINT;
  ctx.font = '14px system-ui, sans-serif';
  const place = hintPlacement(scene.width, scene.height, ctx.measureText(text).width);
  ctx.fillStyle = 'rgba(0,0,0,0.7)';
  ctx.fillRect(place.box.x, place.box.y, place.box.w, place.box.h);
  ctx.fillStyle = '#fff';
  ctx.fillText(text, place.left, place.baseline);
}

function drawScrollBanner(ctx: CanvasRenderingContext2D, scene: SelectorScene) {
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

export function drawSelector(ctx: CanvasRenderingContext2D, scene: SelectorScene) {
  const { width, height, selection } = scene;
  ctx.setTransform(scene.ratio, 0, 0, scene.ratio, 0, 0);
  ctx.textAlign = 'left';
  ctx.textBaseline = 'alphabetic';
  ctx.drawImage(scene.image, 0, 0, width, height);
  if (!selection || (selection.w === 0 && selection.h === 0)) {
    ctx.fillStyle = DIM;
    ctx.fillRect(0, 0, width, height);
  } else {
    drawSelection(ctx, selection, scene);
  }
  drawHint(ctx, scene);
  if (scene.scroll) drawScrollBanner(ctx, scene);
}
