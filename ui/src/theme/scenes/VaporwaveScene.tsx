// A synthwave sunset: striped sun over a neon perspective grid.
import { SceneCanvas, type Scene } from './SceneCanvas';
import { fillGlow, fillVertical, randomIn } from './paint';

const SKY = ['#0d0221', '#1a0533', '#3b0764', '#7c1d8e', '#e44d8e', '#f97316', '#fbbf24'];
const GROUND = ['#1a0533', '#0d1b4a', '#050520'];
const SUN = ['#ff71ce', '#ff9a56', '#fffb96'];
const HORIZON = 0.55;
const STAR_COUNT = 25;
const RADIAL_LINES = 25;
const CROSS_LINES = 16;
/** Cross lines that pass the viewer per second. */
const GRID_SPEED = 0.45;
const PURPLE = '185, 103, 255';
const CYAN = '1, 205, 254';

interface Star {
  x: number;
  y: number;
  size: number;
  phase: number;
  rate: number;
  rise: number;
}

export function createVaporwaveScene(ctx: CanvasRenderingContext2D): Scene {
  let width = 0;
  let height = 0;
  let horizon = 0;
  let stars: Star[] = [];

  const newStar = (y: number): Star => ({
    x: randomIn(0, width),
    y,
    size: randomIn(0.6, 1.8),
    phase: randomIn(0, Math.PI * 2),
    rate: randomIn(0.8, 2.2),
    rise: randomIn(1.5, 5),
  });

  const lineColor = (index: number, alpha: number) =>
    `rgba(${((index % 4) + 4) % 4 === 0 ? PURPLE : CYAN}, ${alpha.toFixed(3)})`;

  const drawSky = () => {
    const sky = ctx.createLinearGradient(0, 0, 0, horizon);
    SKY.forEach((c, i) => sky.addColorStop(i / (SKY.length - 1), c));
    ctx.fillStyle = sky;
    ctx.fillRect(0, 0, width, horizon);
    return sky;
  };

  const drawStars = (now: number, dt: number) => {
    for (const s of stars) {
      s.y -= s.rise * dt;
      if (s.y < -2) Object.assign(s, newStar(horizon * randomIn(0.5, 0.8)));
      const pulse = 0.5 + 0.5 * Math.sin((now / 1000) * s.rate + s.phase);
      ctx.fillStyle = `rgba(255, 113, 206, ${(0.25 + 0.65 * pulse).toFixed(3)})`;
      ctx.beginPath();
      ctx.arc(s.x, s.y, s.size * (0.7 + 0.3 * pulse), 0, Math.PI * 2);
      ctx.fill();
    }
  };

  const drawSun = (now: number, sky: CanvasGradient) => {
    const r = 0.18 * Math.min(width, height);
    const cx = width / 2;
    const cy = horizon - r * 0.55;
    // Pink haze behind the sun.
    fillGlow(ctx, cx, horizon, Math.max(width, r * 4) * 0.8, '255, 113, 206', 0.28);

    ctx.save();
    ctx.shadowColor = 'rgba(255, 113, 206, 0.8)';
    ctx.shadowBlur = r * 0.35;
    const body = ctx.createLinearGradient(0, cy - r, 0, cy + r);
    SUN.forEach((c, i) => body.addColorStop(i / (SUN.length - 1), c));
    ctx.fillStyle = body;
    ctx.beginPath();
    ctx.arc(cx, cy, r, 0, Math.PI * 2);
    ctx.fill();
    ctx.restore();

    // Five bands cut through the lower half, thicker toward the bottom,
    // sliding slowly down; they are filled with the sky so it shows through.
    ctx.save();
    ctx.beginPath();
    ctx.arc(cx, cy, r + 1, 0, Math.PI * 2);
    ctx.clip();
    ctx.fillStyle = sky;
    const drift = ((now / 1000) * 0.08) % 1;
    for (let i = 0; i < 5; i++) {
      const t = (i + drift) / 5;
      const y = cy + r * (0.05 + 0.95 * t);
      const thickness = r * (0.02 + 0.1 * t);
      ctx.fillRect(cx - r - 1, y, r * 2 + 2, thickness);
    }
    ctx.restore();
  };

  const drawGround = (now: number) => {
    fillVertical(ctx, horizon, height, width, GROUND);
    const depth = height - horizon;
    const cx = width / 2;

    ctx.lineWidth = 1;
    // Lines fanning out from the horizon's centre, fading toward it.
    for (let i = 0; i < RADIAL_LINES; i++) {
      const t = i / (RADIAL_LINES - 1) - 0.5;
      const endX = cx + t * width * 3.2;
      const g = ctx.createLinearGradient(0, horizon, 0, height);
      g.addColorStop(0, lineColor(i - 12, 0));
      g.addColorStop(1, lineColor(i - 12, 0.55));
      ctx.strokeStyle = g;
      ctx.beginPath();
      ctx.moveTo(cx, horizon);
      ctx.lineTo(endX, height);
      ctx.stroke();
    }

    // Cross lines moving toward the viewer, spaced by perspective.
    const travel = (now / 1000) * GRID_SPEED * CROSS_LINES;
    const passed = Math.floor(travel);
    const phase = travel - passed;
    for (let i = 0; i < CROSS_LINES; i++) {
      const z = (i + phase) / CROSS_LINES;
      const y = horizon + depth * z * z;
      ctx.strokeStyle = lineColor(i - passed, 0.15 + 0.55 * z);
      ctx.lineWidth = 0.6 + 1.2 * z;
      ctx.beginPath();
      ctx.moveTo(0, y);
      ctx.lineTo(width, y);
      ctx.stroke();
    }
  };

  const drawHorizon = () => {
    ctx.save();
    const g = ctx.createLinearGradient(0, 0, width, 0);
    g.addColorStop(0, '#ff71ce');
    g.addColorStop(1, '#01cdfe');
    ctx.strokeStyle = g;
    ctx.lineWidth = 2;
    ctx.shadowColor = '#ff71ce';
    ctx.shadowBlur = 12;
    ctx.beginPath();
    ctx.moveTo(0, horizon);
    ctx.lineTo(width, horizon);
    ctx.stroke();
    ctx.restore();
  };

  return {
    resize(w, h) {
      width = w;
      height = h;
      horizon = Math.round(h * HORIZON);
      stars = Array.from({ length: STAR_COUNT }, () => newStar(randomIn(0, horizon * 0.85)));
    },
    draw(now, dt) {
      const sky = drawSky();
      drawStars(now, dt);
      drawSun(now, sky);
      drawGround(now);
      drawHorizon();
    },
  };
}

export function VaporwaveScene() {
  return <SceneCanvas name="vaporwave" create={createVaporwaveScene} />;
}
