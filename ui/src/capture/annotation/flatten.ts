// Flattening: the image and its marks composed on one new canvas of the
// image's natural size, ready to be encoded as PNG.
import { drawAnnotation, type DrawingContext } from './draw';
import type { Annotation } from './model';

/** What flattening needs of a canvas: its size and a 2D context that can draw another canvas. */
export interface FlattenCanvas {
  width: number;
  height: number;
  getContext(kind: '2d'): (DrawingContext & Pick<CanvasRenderingContext2D, 'drawImage'>) | null;
}

const createCanvas = () => document.createElement('canvas');

/**
 * A new canvas of the base canvas's size with the base drawn at (0, 0) and the
 * annotations over it in list order (first is lowest); nothing else is drawn.
 * Null when the new canvas has no 2D context.
 */
export function flattenToPng<C extends FlattenCanvas = HTMLCanvasElement>(
  base: CanvasImageSource & { width: number; height: number },
  list: readonly Annotation[],
  makeCanvas: () => C = createCanvas as unknown as () => C,
): C | null {
  const canvas = makeCanvas();
  canvas.width = base.width;
  canvas.height = base.height;
  const ctx = canvas.getContext('2d');
  if (!ctx) return null;
  ctx.drawImage(base, 0, 0);
  for (const a of list) drawAnnotation(ctx, a);
  return canvas;
}
