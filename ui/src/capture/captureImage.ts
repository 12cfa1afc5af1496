// The images the capture window shows. Either a decoded image that the page
// draws itself, or the frozen screen, which the native side paints in a
// layer over (or under) the page: nothing to fetch or decode before it
// shows. The editor then takes the layer's own scaled pixels to show them
// itself, and fetches the full-resolution ones for copying and saving.
import { currentWindow, type LayerOp, type LayerRect } from '../native/window';
import { decodeCaptureImage } from './decodeCaptureImage';

export interface ImageSize {
  readonly naturalWidth: number;
  readonly naturalHeight: number;
}

export interface FrozenImage extends ImageSize {
  readonly frozen: true;
  /** The decoded pixels, fetched and decoded once, on first use. */
  pixels(): Promise<HTMLImageElement>;
  /** Lets go of the decoded pixels. */
  release(): void;
}

export type CaptureImage = HTMLImageElement | FrozenImage;

export const isFrozen = (image: CaptureImage | null | undefined): image is FrozenImage =>
  (image as FrozenImage | null | undefined)?.frozen === true;

/** The size of the frozen screen the window holds, or null when it holds none. */
export function frozenImageSize(): Promise<ImageSizeAnswer> {
  return currentWindow.layerImageSize().catch(() => null);
}

type ImageSizeAnswer = { width: number; height: number } | null;

/**
 * The frozen screen of that size, or null for none (the page then decodes
 * the bytes itself). `load` fetches the encoded image behind it, of type `mime`.
 */
export function frozenImage(size: ImageSizeAnswer, load: () => Promise<ArrayBuffer>, mime: string): FrozenImage | null {
  if (!size || !(size.width > 0) || !(size.height > 0)) return null;
  let pixels: Promise<HTMLImageElement> | null = null;
  return {
    frozen: true,
    naturalWidth: size.width,
    naturalHeight: size.height,
    pixels() {
      pixels ??= load()
        .then((bytes) => decodeCaptureImage(bytes, mime))
        .then(({ img, url }) => {
          // The element keeps its decoded pixels; the URL is needed no more.
          URL.revokeObjectURL(url);
          return img;
        });
      return pixels;
    },
    release() {
      pixels?.then(releaseImage, () => {});
      pixels = null;
    },
  };
}

/**
 * Lets go of an image the view no longer shows, at once rather than at the
 * next garbage collection: a decoded screen is tens of megabytes.
 */
export function releaseImage(image: CaptureImage): void {
  if (isFrozen(image)) image.release();
  else image.removeAttribute('src');
}

let paints = 0;
// The key colour of the operations under the page, while there are any.
let underKey: string | null = null;

/**
 * Has the native layer paint `ops`, redrawing `damage` (the whole window when
 * null). `keep` names a resting look of a view (see frozenLook), which the
 * native side shows at once the next time it freezes a screen of that size.
 */
export function paintFrozen(ops: LayerOp[], damage: LayerRect | null = null, keep?: string): Promise<void> {
  paints += 1;
  return currentWindow.paintLayer(ops, damage, keep).catch(() => {});
}

/**
 * Has the native layer paint `ops` under the page, where the page shows the
 * colour `key` (what paintFrozen paints stays over it).
 */
export function paintFrozenUnder(ops: LayerOp[], key: string): Promise<void> {
  paints += 1;
  if (ops.length === 0 && underKey === null) return Promise.resolve();
  underKey = ops.length > 0 ? key : null;
  return currentWindow.paintLayer(ops, null, undefined, key).catch(() => {});
}

/** The name of a view's resting look over a frozen screen: "region", "scroll" or "editor", and the size. */
export const frozenLook = (view: 'region' | 'scroll' | 'editor', image: ImageSize) =>
  `${view} ${image.naturalWidth}x${image.naturalHeight}`;

/**
 * A new frozen screen is in the native layer: an end asked for by the view
 * of the last one, still waiting for a frame of the hidden page, is void.
 */
export function frozenScreenReplaced(): void {
  paints += 1;
}

/**
 * Ends the native layer once the page has drawn its next frame (whatever
 * replaces the layer draws first), unless it was painted again meanwhile.
 */
export function endFrozenLater(): void {
  const painted = paints;
  afterNextFrame(() => {
    if (paints !== painted) return;
    void paintFrozen([]);
    if (underKey) void paintFrozenUnder([], underKey);
  });
}

/** The rectangle an element covers, in whole CSS pixels as the page snaps it. */
export function elementRect(el: Element): LayerRect {
  const r = el.getBoundingClientRect();
  const x = Math.round(r.left);
  const y = Math.round(r.top);
  return [x, y, Math.round(r.right) - x, Math.round(r.bottom) - y];
}

/** Runs `job` once the page has drawn its next frame. */
export function afterNextFrame(job: () => void): void {
  requestAnimationFrame(() => requestAnimationFrame(job));
}
