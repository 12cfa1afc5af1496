// A synthwave sunset: striped sun over a neon perspective grid. What does not
// move (sky, haze and sun, ground and fanned lines, horizon) is drawn once per
// size into layers; a frame copies the rows of each that show and draws the
// stars, the sliding sun bands and the moving cross lines.
import { SceneCanvas, SMOOTH_FRAME_MS, type Scene, type SceneProps } from './SceneCanvas';
import { drawLayerRows, fillGlow, fillVertical, randomIn, sceneLayer } from './paint';

const SKY = ['#0d0221', '#1a0533', '#3b0764', '#7c1d8e', '#e44d8e', '#f97316', '#fbbf24'];
const GROUND = ['#1a0533', '#0d1b4a', '#050520'];
const SUN = ['#ff71ce', '#ff9a56', '#fffb96'];
const HORIZON = 0.55;
/** How far the horizon line's glow reaches either side of it, in CSS pixels. */
const HORIZON_REACH = 40;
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
  let sky: CanvasGradient | null = null;
  let skyLayer: HTMLCanvasElement | null = null;
  let sunLayer: HTMLCanvasElement | null = null;
  let groundLayer: HTMLCanvasElement | null = null;
  let horizonLayer: HTMLCanvasElement | null = null;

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

  const skyGradient = (c: CanvasRenderingContext2D) => {
    const g = c.createLinearGradient(0, 0, 0, horizon);
    SKY.forEach((colour, i) => g.addColorStop(i / (SKY.length - 1), colour));
    return g;
  };

  const sunGeometry = () => {
    const r = 0.18 * Math.min(width, height);
    return { r, cx: width / 2, cy: horizon - r * 0.55 };
  };
  // The haze's radius: the sun and its glow lie inside it.
  const hazeRadius = () => Math.max(width, sunGeometry().r * 4) * 0.8;


  const drawSky = (c: CanvasRenderingContext2D) => {
    c.fillStyle = skyGradient(c);
    c.fillRect(0, 0, width, horizon);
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

  // The pink haze and the glowing sun, without its bands.
  const drawSunBody = (c: CanvasRenderingContext2D) => {
    const { r, cx, cy } = sunGeometry();
    fillGlow(c, cx, horizon, hazeRadius(), '255, 113, 206', 0.28);
    c.save();
    c.shadowColor = 'rgba(255, 113, 206, 0.8)';
    c.shadowBlur = r * 0.35;
    const body = c.createLinearGradient(0, cy - r, 0, cy + r);
    SUN.forEach((colour, i) => body.addColorStop(i / (SUN.length - 1), colour));
    c.fillStyle = body;
    c.beginPath();
    c.arc(cx, cy, r, 0, Math.PI * 2);
    c.fill();
    c.restore();
  };

  // Five bands cut through the lower half, thicker toward the bottom,
  // sliding slowly down; they are filled with the sky so it shows through.
  const drawSunBands = (now: number) => {
    if (!sky) return;
    const { r, cx, cy } = sunGeometry();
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

  // The ground and the lines fanning out from the horizon's centre, fading toward it.
  const drawGround = (c: CanvasRenderingContext2D) => {
    fillVertical(c, horizon, height, width, GROUND);
    const cx = width / 2;
    c.lineWidth = 1;
    for (let i = 0; i < RADIAL_LINES; i++) {
      const t = i / (RADIAL_LINES - 1) - 0.5;
      const endX = cx + t * width * 3.2;
      const g = c.createLinearGradient(0, horizon, 0, height);
      g.addColorStop(0, lineColor(i - 12, 0));
      g.addColorStop(1, lineColor(i - 12, 0.55));
      c.strokeStyle = g;
      c.beginPath();
      c.moveTo(cx, horizon);
      c.lineTo(endX, height);
      c.stroke();
    }
  };

  // Cross lines moving toward the viewer, spaced by perspective.
  const drawCrossLines = (now: number) => {
    const depth = height - horizon;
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

  const drawHorizon = (c: CanvasRenderingContext2D) => {
    c.save();
    const g = c.createLinearGradient(0, 0, width, 0);
    g.addColorStop(0, '#ff71ce');
    g.addColorStop(1, '#01cdfe');
    c.strokeStyle = g;
    c.lineWidth = 2;
    c.shadowColor = '#ff71ce';
    c.shadowBlur = 12;
    c.beginPath();
    c.moveTo(0, horizon);
    c.lineTo(width, horizon);
    c.stroke();
    c.restore();
  };

  return {
    resize(w, h) {
      width = w;
      height = h;
      horizon = Math.round(h * HORIZON);
      stars = Array.from({ length: STAR_COUNT }, () => newStar(randomIn(0, horizon * 0.85)));
      sky = skyGradient(ctx);
      skyLayer = sceneLayer(ctx, w, h, drawSky);
      sunLayer = sceneLayer(ctx, w, h, drawSunBody);
      groundLayer = sceneLayer(ctx, w, h, drawGround);
      horizonLayer = sceneLayer(ctx, w, h, drawHorizon);
    },
    draw(now, dt) {
      drawLayerRows(ctx, skyLayer, width, 0, horizon);
      drawStars(now, dt);
      // Below the horizon the ground covers the sun and its haze.
      drawLayerRows(ctx, sunLayer, width, horizon - hazeRadius() - 1, horizon + 1);
      drawSunBands(now);
      drawLayerRows(ctx, groundLayer, width, horizon, height);
      drawCrossLines(now);
      drawLayerRows(ctx, horizonLayer, width, horizon - HORIZON_REACH, horizon + HORIZON_REACH);
    },
  };
}

export function VaporwaveScene({ paused }: SceneProps) {
  return <SceneCanvas name="vaporwave" paused={paused} create={createVaporwaveScene} minIntervalMs={SMOOTH_FRAME_MS} />;
}
