// Small drawing helpers shared by the animated scenes.

/** A uniformly random number in [min, max). */
export function randomIn(min: number, max: number, random: () => number = Math.random): number {
  return min + (max - min) * random();
}

/** A random whole number in [min, max]. */
export function randomInt(min: number, max: number, random: () => number = Math.random): number {
  return Math.floor(randomIn(min, max + 1, random));
}

/** A fixed pseudo-random number in [0, 1) for element number `n`: the same n, the same value. */
export function fixedRandom(n: number): number {
  const x = Math.sin(n * 9301 + 49297) * 49297;
  return x - Math.floor(x);
}

/** An off-screen canvas of the given size in CSS pixels, or null where canvases can't draw. */
export function createLayer(
  width: number,
  height: number,
): { canvas: HTMLCanvasElement; ctx: CanvasRenderingContext2D } | null {
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(1, Math.ceil(width));
  canvas.height = Math.max(1, Math.ceil(height));
  const ctx = canvas.getContext('2d');
  return ctx ? { canvas, ctx } : null;
}

/** Darkens the corners: a radial fade from clear at the centre to black at `alpha`. */
export function fillVignette(ctx: CanvasRenderingContext2D, width: number, height: number, alpha: number): void {
  const cx = width / 2;
  const cy = height / 2;
  const outer = Math.hypot(cx, cy);
  const g = ctx.createRadialGradient(cx, cy, outer * 0.35, cx, cy, outer);
  g.addColorStop(0, 'rgba(0, 0, 0, 0)');
  g.addColorStop(1, `rgba(0, 0, 0, ${alpha})`);
  ctx.fillStyle = g;
  ctx.fillRect(0, 0, width, height);
}

/** Fills the whole canvas with a vertical gradient through evenly spaced colours. */
export function fillVertical(
  ctx: CanvasRenderingContext2D,
  top: number,
  bottom: number,
  width: number,
  colors: readonly string[],
): void {
  const g = ctx.createLinearGradient(0, top, 0, bottom);
  colors.forEach((c, i) => g.addColorStop(colors.length === 1 ? 0 : i / (colors.length - 1), c));
  ctx.fillStyle = g;
  ctx.fillRect(0, top, width, bottom - top);
}

/** A soft radial glow of `rgb` (an "r, g, b" triple) around (x, y). */
export function fillGlow(
  ctx: CanvasRenderingContext2D,
  x: number,
  y: number,
  radius: number,
  rgb: string,
  alpha: number,
): void {
  if (radius <= 0 || alpha <= 0) return;
  const g = ctx.createRadialGradient(x, y, 0, x, y, radius);
  g.addColorStop(0, `rgba(${rgb}, ${alpha})`);
  g.addColorStop(0.45, `rgba(${rgb}, ${alpha * 0.4})`);
  g.addColorStop(1, `rgba(${rgb}, 0)`);
  ctx.fillStyle = g;
  ctx.fillRect(x - radius, y - radius, radius * 2, radius * 2);
}

/**
 * An off-screen layer covering the scene (CSS pixels `width` x `height`) at
 * the device resolution of `ctx`, drawn once by `paint` in CSS pixels. A
 * scene draws what does not move into layers and copies them at each frame,
 * which costs far less than drawing gradients and glows again. Null where
 * canvases can't draw.
 */
export function sceneLayer(
  ctx: CanvasRenderingContext2D,
  width: number,
  height: number,
  paint: (layer: CanvasRenderingContext2D) => void,
): HTMLCanvasElement | null {
  const scale = (typeof ctx.getTransform === 'function' ? ctx.getTransform()?.a : undefined) || 1;
  const layer = createLayer(width * scale, height * scale);
  if (!layer) return null;
  layer.ctx.setTransform(scale, 0, 0, scale, 0, 0);
  paint(layer.ctx);
  return layer.canvas;
}

/**
 * Copies the rows from `top` to `bottom` (CSS pixels) of a scene layer over
 * the same rows of the scene: for a layer that shows nothing elsewhere, or
 * whose other rows something opaque covers later.
 */
export function drawLayerRows(
  ctx: CanvasRenderingContext2D,
  layer: HTMLCanvasElement | null,
  width: number,
  top: number,
  bottom: number,
): void {
  if (!layer || width <= 0) return;
  const scale = layer.width / width;
  const from = Math.max(0, Math.floor(top * scale));
  const to = Math.min(layer.height, Math.ceil(bottom * scale));
  if (to <= from) return;
  ctx.drawImage(layer, 0, from, layer.width, to - from, 0, from / scale, width, (to - from) / scale);
}

/** Runs `paint` with everything it draws at `alpha`. */
export function withAlpha(ctx: CanvasRenderingContext2D, alpha: number, paint: () => void): void {
  const before = ctx.globalAlpha;
  ctx.globalAlpha = alpha;
  paint();
  ctx.globalAlpha = before;
}

/** Copies a scene layer over the whole scene, at `alpha` (drawn with alpha 1). */
export function drawLayer(
  ctx: CanvasRenderingContext2D,
  layer: HTMLCanvasElement | null,
  width: number,
  height: number,
  alpha = 1,
): void {
  if (!layer || alpha <= 0) return;
  const before = ctx.globalAlpha;
  ctx.globalAlpha = Math.min(1, alpha);
  ctx.drawImage(layer, 0, 0, width, height);
  ctx.globalAlpha = before;
}
