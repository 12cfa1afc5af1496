// A warm tube TV: scan lines, phosphor dots, a rolling bar and rare glitches.
import { SceneCanvas, type Scene, type SceneProps } from './SceneCanvas';
import { createLayer, drawLayer, fillGlow, fillVignette, randomIn, randomInt, sceneLayer } from './paint';

const FRAME_MS = 55;
const PHOSPHOR_CELL = 6;
const BAND_COUNT = 6;

interface Band {
  offset: number;
  height: number;
  speed: number;
  alpha: number;
}

/** The scan-line and phosphor layer, drawn once per size: every second row darkened, RGB dots per cell. */
function drawTubeLayer(width: number, height: number): HTMLCanvasElement | null {
  const tile = createLayer(PHOSPHOR_CELL, PHOSPHOR_CELL);
  const layer = createLayer(width, height);
  if (!tile || !layer) return null;
  const t = tile.ctx;
  for (let y = 1; y < PHOSPHOR_CELL; y += 2) {
    t.fillStyle = 'rgba(0, 0, 0, 0.28)';
    t.fillRect(0, y, PHOSPHOR_CELL, 1);
  }
  t.fillStyle = 'rgba(255, 60, 60, 0.07)';
  t.fillRect(0, 0, 2, 2);
  t.fillStyle = 'rgba(60, 255, 90, 0.06)';
  t.fillRect(2, 2, 2, 2);
  t.fillStyle = 'rgba(70, 110, 255, 0.07)';
  t.fillRect(4, 4, 2, 2);
  const pattern = layer.ctx.createPattern(tile.canvas, 'repeat');
  if (pattern) {
    layer.ctx.fillStyle = pattern;
    layer.ctx.fillRect(0, 0, layer.canvas.width, layer.canvas.height);
  }
  return layer.canvas;
}

export function createVhsOverlay(ctx: CanvasRenderingContext2D): Scene {
  let width = 0;
  let height = 0;
  let bands: Band[] = [];
  let nextGlitch = Number.NaN;

  // What does not move is drawn once per size into two layers, one under the
  // bands and the roll bar and one over them.
  let below: HTMLCanvasElement | null = null;
  let above: HTMLCanvasElement | null = null;

  const drawBackdrop = (ctx: CanvasRenderingContext2D) => {
    const cx = width / 2;
    const cy = height / 2;
    const g = ctx.createRadialGradient(cx, cy, 0, cx, cy, Math.hypot(cx, cy));
    g.addColorStop(0, '#22222e');
    g.addColorStop(1, '#0a0a12');
    ctx.fillStyle = g;
    ctx.fillRect(0, 0, width, height);
    fillGlow(ctx, cx, cy * 0.9, Math.max(width, height) * 0.6, '255, 170, 120', 0.06);
  };

  const drawBands = (now: number) => {
    const s = now / 1000;
    for (const b of bands) {
      const span = height + b.height;
      const y = span - ((b.offset + s * b.speed) % span) - b.height;
      const g = ctx.createLinearGradient(0, y, 0, y + b.height);
      g.addColorStop(0, 'rgba(255, 240, 235, 0)');
      g.addColorStop(0.5, `rgba(255, 240, 235, ${b.alpha})`);
      g.addColorStop(1, 'rgba(255, 240, 235, 0)');
      ctx.fillStyle = g;
      ctx.fillRect(0, y, width, b.height);
    }
  };

  const drawRollBar = (now: number) => {
    const bar = Math.max(36, height * 0.07);
    const span = height + bar * 2;
    const y = ((now / 1000) * 38) % span - bar;
    const g = ctx.createLinearGradient(0, y, 0, y + bar);
    g.addColorStop(0, 'rgba(255, 250, 240, 0)');
    g.addColorStop(0.5, 'rgba(255, 250, 240, 0.09)');
    g.addColorStop(1, 'rgba(255, 250, 240, 0)');
    ctx.fillStyle = g;
    ctx.fillRect(0, y, width, bar);
    // Colour fringes: red leading above, blue trailing below.
    ctx.fillStyle = 'rgba(255, 60, 60, 0.06)';
    ctx.fillRect(0, y - 3, width, 3);
    ctx.fillStyle = 'rgba(60, 110, 255, 0.06)';
    ctx.fillRect(0, y + bar, width, 3);
  };

  const drawEdges = (ctx: CanvasRenderingContext2D) => {
    const side = Math.max(24, width * 0.18);
    let g = ctx.createLinearGradient(0, 0, side, 0);
    g.addColorStop(0, 'rgba(255, 60, 80, 0.07)');
    g.addColorStop(1, 'rgba(255, 60, 80, 0)');
    ctx.fillStyle = g;
    ctx.fillRect(0, 0, side, height);
    g = ctx.createLinearGradient(width, 0, width - side, 0);
    g.addColorStop(0, 'rgba(60, 120, 255, 0.07)');
    g.addColorStop(1, 'rgba(60, 120, 255, 0)');
    ctx.fillStyle = g;
    ctx.fillRect(width - side, 0, side, height);
    const edge = Math.max(30, height * 0.08);
    g = ctx.createLinearGradient(0, 0, 0, edge);
    g.addColorStop(0, 'rgba(255, 150, 90, 0.06)');
    g.addColorStop(1, 'rgba(255, 150, 90, 0)');
    ctx.fillStyle = g;
    ctx.fillRect(0, 0, width, edge);
    g = ctx.createLinearGradient(0, height, 0, height - edge);
    g.addColorStop(0, 'rgba(255, 150, 90, 0.06)');
    g.addColorStop(1, 'rgba(255, 150, 90, 0)');
    ctx.fillStyle = g;
    ctx.fillRect(0, height - edge, width, edge);
  };

  const drawGlitch = () => {
    const lines = randomInt(1, 2);
    for (let i = 0; i < lines; i++) {
      const y = randomIn(0, height);
      const h = randomIn(2, 7);
      const shift = randomIn(-12, 12);
      ctx.fillStyle = 'rgba(255, 255, 255, 0.16)';
      ctx.fillRect(0, y, width, h);
      ctx.fillStyle = 'rgba(255, 50, 80, 0.18)';
      ctx.fillRect(shift, y - 1, width, 1);
      ctx.fillStyle = 'rgba(40, 220, 255, 0.18)';
      ctx.fillRect(-shift, y + h, width, 1);
    }
  };

  return {
    resize(w, h) {
      width = w;
      height = h;
      const tube = drawTubeLayer(w, h);
      below = sceneLayer(ctx, w, h, drawBackdrop);
      above = sceneLayer(ctx, w, h, (layer) => {
        if (tube) layer.drawImage(tube, 0, 0, w, h);
        drawEdges(layer);
        fillVignette(layer, w, h, 0.6);
      });
      bands = Array.from({ length: BAND_COUNT }, () => ({
        offset: randomIn(0, h),
        height: randomIn(18, 70),
        speed: randomIn(6, 22),
        alpha: randomIn(0.015, 0.04),
      }));
    },
    draw(now) {
      if (Number.isNaN(nextGlitch)) nextGlitch = now + randomIn(20_000, 45_000);
      drawLayer(ctx, below, width, height);
      drawBands(now);
      drawRollBar(now);
      drawLayer(ctx, above, width, height);
      if (now >= nextGlitch) {
        drawGlitch();
        nextGlitch = now + randomIn(18_000, 40_000);
      }
      // Slow brightness flicker.
      const s = now / 1000;
      const dim = 0.04 + 0.03 * Math.sin(s * 1.3) * Math.sin(s * 3.1 + 1);
      ctx.fillStyle = `rgba(0, 0, 0, ${Math.max(0, dim).toFixed(3)})`;
      ctx.fillRect(0, 0, width, height);
    },
  };
}

export function VhsOverlay({ paused }: SceneProps) {
  return <SceneCanvas name="vhs" paused={paused} create={createVhsOverlay} minIntervalMs={FRAME_MS} />;
}
