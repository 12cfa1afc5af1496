// The region selector's geometry: mouse points to image pixels and back, the
// dragged rectangle, what a release reports, and where the selector's labels
// go. All pure; the drawing and the component use these.

export interface Point {
  readonly x: number;
  readonly y: number;
}

export interface Rect {
  readonly x: number;
  readonly y: number;
  readonly w: number;
  readonly h: number;
}

/** The canvas's place and size on screen, in CSS pixels (its bounding box). */
export interface CanvasBox {
  readonly left: number;
  readonly top: number;
  readonly width: number;
  readonly height: number;
}

export interface ImageSize {
  readonly naturalWidth: number;
  readonly naturalHeight: number;
}

/** A release reports nothing when the rectangle is narrower or lower than this (image pixels). */
export const MIN_SELECTION = 4;

/** The backing store in device pixels for a window of this inner size. */
export function backingSize(innerWidth: number, innerHeight: number, ratio: number) {
  const r = ratio || 1;
  return { width: Math.round(innerWidth * r), height: Math.round(innerHeight * r) };
}

/** The image point under a mouse position; without an image the point stays in CSS pixels. */
export function clientToImage(clientX: number, clientY: number, box: CanvasBox, image: ImageSize | null): Point {
  const x = clientX - box.left;
  const y = clientY - box.top;
  if (!image || box.width <= 0 || box.height <= 0) return { x, y };
  return { x: (x * image.naturalWidth) / box.width, y: (y * image.naturalHeight) / box.height };
}

/** An image rectangle in the CSS pixels of a canvas shown at `width` x `height`. */
export function imageRectToScreen(rect: Rect, width: number, height: number, image: ImageSize): Rect {
  const sx = image.naturalWidth > 0 ? width / image.naturalWidth : 1;
  const sy = image.naturalHeight > 0 ? height / image.naturalHeight : 1;
  return { x: rect.x * sx, y: rect.y * sy, w: rect.w * sx, h: rect.h * sy };
}

/** The rectangle between two points, whichever way it was dragged (not rounded). */
export function rectBetween(a: Point, b: Point): Rect {
  return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), w: Math.abs(b.x - a.x), h: Math.abs(b.y - a.y) };
}

/** What a release reports: whole image pixels, or null for a drag that is too small. */
export function reportedRegion(rect: Rect): Rect | null {
  if (rect.w < MIN_SELECTION || rect.h < MIN_SELECTION) return null;
  return { x: Math.round(rect.x), y: Math.round(rect.y), w: Math.round(rect.w), h: Math.round(rect.h) };
}

/** The four dimmed areas around a selection on screen: above, below, left, right. */
export function dimAreas(sel: Rect, width: number, height: number): Rect[] {
  return [
    { x: 0, y: 0, w: width, h: sel.y },
    { x: 0, y: sel.y + sel.h, w: width, h: height - sel.y - sel.h },
    { x: 0, y: sel.y, w: sel.x, h: sel.h },
    { x: sel.x + sel.w, y: sel.y, w: width - sel.x - sel.w, h: sel.h },
  ];
}

export interface TextPlacement {
  /** Left edge and baseline of the text. */
  readonly left: number;
  readonly baseline: number;
  /** The box drawn behind it. */
  readonly box: Rect;
}

/** The size label: 8 px inside the selection's right edge (or the window's), just above the selection. */
export function sizeLabelPlacement(sel: Rect, width: number, textWidth: number): TextPlacement {
  const left = Math.min(sel.x + sel.w - textWidth - 8, width - textWidth - 8);
  const baseline = Math.max(sel.y - 6, 18);
  return { left, baseline, box: { x: left - 4, y: baseline - 13, w: textWidth + 8, h: 18 } };
}

/** The hint, centred 24 px above the bottom. */
export function hintPlacement(width: number, height: number, textWidth: number): TextPlacement {
  const left = (width - textWidth) / 2;
  const baseline = height - 24;
  return { left, baseline, box: { x: left - 12, y: baseline - 16, w: textWidth + 24, h: 24 } };
}

/** The scroll banner's box: centred, 8 px below the menu bar. */
export function scrollBannerBox(width: number, titleWidth: number, lineWidth: number, menuBarHeight: number): Rect {
  const w = Math.max(titleWidth, lineWidth) + 32;
  return { x: (width - w) / 2, y: menuBarHeight + 8, w, h: 56 };
}

/** "{w} × {h}" of a selection in whole image pixels. */
export const sizeLabelText = (sel: Rect) => `${Math.round(sel.w)} × ${Math.round(sel.h)}`;
