// A cockpit view: stars streaming outward past a pulsing nebula, under cyan scan lines.
// The backdrop with the nebula's glows at either end of their pulse, and the
// cockpit frame, are drawn once per size into layers; a frame copies the one
// end, the other over it at the pulse's share, draws the stars and copies
// the frame.
import { SceneCanvas, type Scene, type SceneProps } from './SceneCanvas';
import { createLayer, drawLayer, fillGlow, fillVignette, randomIn, sceneLayer, withAlpha } from './paint';

const FRAME_MS = 42;
const STAR_COUNT = 180;
const SPECK_COUNT = 25;
const STAR_COLORS = ['200, 225, 255', '255, 255, 255', '255, 226, 184'];

interface Star {
  angle: number;
  /** Distance from the vanishing point, px. */
  dist: number;
  speed: number;
  color: string;
  phase: number;
}

interface Speck {
  x: number;
  y: number;
  alpha: number;
}

function starColor(): string {
  const r = Math.random();
  return r < 0.5 ? STAR_COLORS[0] : r < 0.85 ? STAR_COLORS[1] : STAR_COLORS[2];
}

function scanLayer(width: number, height: number): HTMLCanvasElement | null {
  const tile = createLayer(1, 3);
  const layer = createLayer(width, height);
  if (!tile || !layer) return null;
  tile.ctx.fillStyle = 'rgba(0, 212, 255, 0.04)';
  tile.ctx.fillRect(0, 0, 1, 1);
  const pattern = layer.ctx.createPattern(tile.canvas, 'repeat');
  if (pattern) {
    layer.ctx.fillStyle = pattern;
    layer.ctx.fillRect(0, 0, layer.canvas.width, layer.canvas.height);
  }
  return layer.canvas;
}

export function createSpaceHudScene(ctx: CanvasRenderingContext2D): Scene {
  let width = 0;
  let height = 0;
  let cx = 0;
  let cy = 0;
  let reach = 1;
  let stars: Star[] = [];
  let specks: Speck[] = [];
  let scan: HTMLCanvasElement | null = null;

  const newStar = (dist: number): Star => ({
    angle: randomIn(0, Math.PI * 2),
    dist,
    speed: randomIn(0.35, 1),
    color: starColor(),
    phase: randomIn(0, Math.PI * 2),
  });

  let calm: HTMLCanvasElement | null = null;
  let bright: HTMLCanvasElement | null = null;
  let frameLayer: HTMLCanvasElement | null = null;

  const paintBackdrop = (c: CanvasRenderingContext2D) => {
    const g = c.createRadialGradient(cx, cy, 0, cx, cy, reach);
    g.addColorStop(0, '#0b0b18');
    g.addColorStop(1, '#030304');
    c.fillStyle = g;
    c.fillRect(0, 0, width, height);
  };

  // The backdrop with the glows at the pulse's opacities (the pulse from 0 to 1).
  const paintLit = (c: CanvasRenderingContext2D, pulse: number) => {
    paintBackdrop(c);
    const glow = (alpha: number, x: number, y: number, radius: number, rgb: string) =>
      withAlpha(c, alpha, () => fillGlow(c, x, y, radius, rgb, 1));
    glow(0.14 + 0.07 * pulse, cx - width * 0.12, cy - height * 0.08, reach * 0.85, '40, 90, 210');
    glow(0.07 + 0.04 * (1 - pulse), cx + width * 0.15, cy + height * 0.1, reach * 0.55, '110, 60, 200');
    glow(0.08 + 0.05 * pulse, cx, cy, reach * 0.3, '120, 190, 255');
  };

  // The pulse's share of the way from the calm end to the bright one: near
  // enough the same as the glows drawn at its opacities (they differ by the
  // glows' products, well under a level of 255).
  const drawBackdrop = (now: number) => {
    const pulse = 0.5 + 0.5 * Math.sin((now / 1000) * 0.6);
    drawLayer(ctx, calm, width, height);
    drawLayer(ctx, bright, width, height, pulse);
  };

  const drawStars = (now: number, dt: number) => {
    const s = now / 1000;
    for (const star of stars) {
      const far = star.dist / reach;
      // Faster the farther out, as if flying toward them.
      star.dist += (14 + star.dist * 1.4) * star.speed * dt;
      const x = cx + Math.cos(star.angle) * star.dist;
      const y = cy + Math.sin(star.angle) * star.dist;
      if (x < -4 || x > width + 4 || y < -4 || y > height + 4) {
        Object.assign(star, newStar(randomIn(0, reach * 0.08)));
        continue;
      }
      const twinkle = 0.65 + 0.35 * Math.sin(s * 5 + star.phase);
      const alpha = Math.min(1, (0.3 + far * 1.3) * twinkle);
      const size = 0.45 + far * 2;
      if (far > 0.35) {
        // A short streak behind the fast outer stars.
        const tail = far * 7 * star.speed;
        ctx.strokeStyle = `rgba(${star.color}, ${(alpha * 0.45).toFixed(3)})`;
        ctx.lineWidth = size * 0.8;
        ctx.beginPath();
        ctx.moveTo(x - Math.cos(star.angle) * tail, y - Math.sin(star.angle) * tail);
        ctx.lineTo(x, y);
        ctx.stroke();
      }
      ctx.fillStyle = `rgba(${star.color}, ${alpha.toFixed(3)})`;
      ctx.beginPath();
      ctx.arc(x, y, size, 0, Math.PI * 2);
      ctx.fill();
    }
  };

  const paintFrame = (c: CanvasRenderingContext2D) => {
    for (const p of specks) {
      c.fillStyle = `rgba(180, 220, 255, ${p.alpha})`;
      c.fillRect(p.x, p.y, 1, 1);
    }
    if (scan) c.drawImage(scan, 0, 0, width, height);
    fillVignette(c, width, height, 0.7);
    const g = c.createLinearGradient(0, 0, 0, 48);
    g.addColorStop(0, 'rgba(0, 212, 255, 0.2)');
    g.addColorStop(1, 'rgba(0, 212, 255, 0)');
    c.fillStyle = g;
    c.fillRect(0, 0, width, 48);
  };

  return {
    resize(w, h) {
      width = w;
      height = h;
      cx = w * 0.5;
      cy = h * 0.48;
      reach = Math.max(1, Math.hypot(Math.max(cx, w - cx), Math.max(cy, h - cy)));
      stars = Array.from({ length: STAR_COUNT }, () => newStar(randomIn(0, reach)));
      specks = Array.from({ length: SPECK_COUNT }, () => ({
        x: randomIn(0, w),
        y: randomIn(0, h),
        alpha: Number(randomIn(0.12, 0.3).toFixed(3)),
      }));
      scan = scanLayer(w, h);
      calm = sceneLayer(ctx, w, h, (c) => paintLit(c, 0));
      bright = sceneLayer(ctx, w, h, (c) => paintLit(c, 1));
      frameLayer = sceneLayer(ctx, w, h, paintFrame);
    },
    draw(now, dt) {
      drawBackdrop(now);
      drawStars(now, dt);
      drawLayer(ctx, frameLayer, width, height);
    },
  };
}

export function SpaceHudScene({ paused }: SceneProps) {
  return <SceneCanvas name="spacehud" paused={paused} create={createSpaceHudScene} minIntervalMs={FRAME_MS} />;
}
