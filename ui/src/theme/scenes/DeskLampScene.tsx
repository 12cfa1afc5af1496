// A wooden desk under a warm lamp, with dust motes drifting through the light.
import { SceneCanvas, type Scene, type SceneProps } from './SceneCanvas';
import { createLayer, fillGlow, fillVignette, fixedRandom as fr, randomIn } from './paint';

const FRAME_MS = 66;
const MOTE_COUNT = 20;

interface Mote {
  x: number;
  y: number;
  vx: number;
  vy: number;
  phase: number;
  period: number;
  size: number;
}

/**
 * The desk, drawn once per size. Every element is placed by `fixedRandom` of
 * its own number, so the same window size always gives the same desk.
 */
function drawDesk(width: number, height: number): HTMLCanvasElement | null {
  const layer = createLayer(width, height);
  if (!layer) return null;
  const c = layer.ctx;
  c.fillStyle = '#1a150f';
  c.fillRect(0, 0, width, height);

  // Broad bands of lighter and darker wood along the grain, soft-edged.
  for (let n = 1; n <= 12; n++) {
    const x = fr(n) * width;
    const w = 10 + fr(n + 100) * 46;
    const rgb = fr(n + 200) > 0.5 ? '78, 56, 34' : '0, 0, 0';
    const a = (0.04 + fr(n + 300) * 0.07).toFixed(3);
    const g = c.createLinearGradient(x - w / 2, 0, x + w / 2, 0);
    g.addColorStop(0, `rgba(${rgb}, 0)`);
    g.addColorStop(0.5, `rgba(${rgb}, ${a})`);
    g.addColorStop(1, `rgba(${rgb}, 0)`);
    c.fillStyle = g;
    c.fillRect(x - w / 2, 0, w, height);
  }

  // Fine grain lines, gently waving.
  const lines = Math.ceil(width / 4);
  c.lineWidth = 0.6;
  for (let n = 1; n <= lines; n++) {
    const x0 = fr(n + 1000) * width;
    const amp = 0.6 + fr(n + 2000) * 3.2;
    const freq = 0.004 + fr(n + 3000) * 0.012;
    const phase = fr(n + 4000) * Math.PI * 2;
    const dark = fr(n + 5000) > 0.45;
    const a = 0.03 + fr(n + 6000) * 0.09;
    c.strokeStyle = dark ? `rgba(6, 4, 2, ${a.toFixed(3)})` : `rgba(96, 70, 44, ${(a * 0.7).toFixed(3)})`;
    c.beginPath();
    for (let y = 0; y <= height + 24; y += 24) {
      const x = x0 + Math.sin(y * freq + phase) * amp;
      if (y === 0) c.moveTo(x, y);
      else c.lineTo(x, y);
    }
    c.stroke();
  }

  // Specks.
  const specks = Math.ceil((width * height) / 1800);
  for (let n = 1; n <= specks; n++) {
    const dark = fr(n + 7000) > 0.4;
    c.fillStyle = dark ? 'rgba(0, 0, 0, 0.22)' : 'rgba(120, 90, 60, 0.12)';
    c.fillRect(fr(n + 8000) * width, fr(n + 9000) * height, 1, 1 + fr(n + 9500) * 2);
  }

  // Three knots: dark eyes with rings, stretched along the grain.
  for (let n = 1; n <= 3; n++) {
    const x = (0.15 + fr(n + 10000) * 0.7) * width;
    const y = (0.1 + fr(n + 11000) * 0.8) * height;
    const rx = 3 + fr(n + 12000) * 4;
    const ry = rx * (2 + fr(n + 13000) * 1.5);
    c.fillStyle = 'rgba(8, 5, 2, 0.55)';
    c.beginPath();
    c.ellipse(x, y, rx, ry, 0, 0, Math.PI * 2);
    c.fill();
    c.lineWidth = 0.8;
    for (let ring = 1; ring <= 4; ring++) {
      c.strokeStyle = `rgba(10, 7, 3, ${(0.35 - ring * 0.06).toFixed(3)})`;
      c.beginPath();
      c.ellipse(x, y, rx + ring * 2.4, ry + ring * 4, 0, 0, Math.PI * 2);
      c.stroke();
    }
  }

  // Two ring stains left by a mug.
  for (let n = 1; n <= 2; n++) {
    const x = (0.2 + fr(n + 14000) * 0.6) * width;
    const y = (0.15 + fr(n + 15000) * 0.7) * height;
    const r = 18 + fr(n + 16000) * 14;
    const start = fr(n + 17000) * Math.PI * 2;
    c.lineWidth = 2.2;
    c.strokeStyle = 'rgba(70, 46, 22, 0.3)';
    c.beginPath();
    c.arc(x, y, r, start, start + Math.PI * 1.7);
    c.stroke();
    c.lineWidth = 1;
    c.strokeStyle = 'rgba(90, 60, 30, 0.18)';
    c.beginPath();
    c.arc(x + 1, y + 1, r - 2.5, start + 0.6, start + Math.PI * 2.2);
    c.stroke();
  }
  return layer.canvas;
}

export function createDeskLampScene(ctx: CanvasRenderingContext2D): Scene {
  let width = 0;
  let height = 0;
  let desk: HTMLCanvasElement | null = null;
  let motes: Mote[] = [];

  const newMote = (): Mote => ({
    x: randomIn(0, width),
    y: randomIn(0, height),
    vx: randomIn(-4, 4),
    vy: randomIn(-3, 2),
    phase: randomIn(0, 1),
    period: randomIn(5, 11),
    size: randomIn(0.6, 1.5),
  });

  return {
    resize(w, h) {
      width = w;
      height = h;
      desk = drawDesk(w, h);
      motes = Array.from({ length: MOTE_COUNT }, newMote);
    },
    draw(now, dt) {
      const s = now / 1000;
      if (desk) ctx.drawImage(desk, 0, 0, width, height);
      else {
        ctx.fillStyle = '#1a150f';
        ctx.fillRect(0, 0, width, height);
      }

      // The lamp's pool of light, breathing slowly, and the bulb above it.
      const lx = width * 0.5;
      const ly = height * 0.3;
      const pool = Math.max(width, height) * 0.5;
      const breathe = 0.5 + 0.5 * Math.sin(s * 0.55);
      fillGlow(ctx, lx, ly, pool, '255, 158, 52', 0.17 + 0.05 * breathe);
      ctx.save();
      ctx.globalCompositeOperation = 'lighter';
      fillGlow(ctx, lx, ly * 0.8, pool * 0.4, '255, 190, 100', 0.07 + 0.03 * breathe);
      fillGlow(ctx, lx, height * 0.03, Math.max(60, width * 0.4), '255, 214, 140', 0.26 + 0.05 * breathe);

      // Dust motes fading in and out, lit where they cross the light.
      for (const m of motes) {
        m.x += m.vx * dt;
        m.y += m.vy * dt;
        if (m.x < -5 || m.x > width + 5 || m.y < -5 || m.y > height + 5) Object.assign(m, newMote());
        const cycle = (s / m.period + m.phase) % 1;
        const fade = 0.5 - 0.5 * Math.cos(cycle * Math.PI * 2);
        const lit = Math.max(0, 1 - Math.hypot(m.x - lx, m.y - ly) / (pool * 0.7));
        const alpha = fade * (0.12 + 0.6 * lit);
        if (alpha < 0.01) continue;
        if (lit > 0.05) fillGlow(ctx, m.x, m.y, m.size * 6, '255, 214, 150', alpha * 0.35);
        ctx.fillStyle = `rgba(255, 228, 180, ${alpha.toFixed(3)})`;
        ctx.beginPath();
        ctx.arc(m.x, m.y, m.size, 0, Math.PI * 2);
        ctx.fill();
      }
      ctx.restore();

      // Warm light reflected along the bottom edge.
      const edge = height * 0.12;
      const g = ctx.createLinearGradient(0, height, 0, height - edge);
      g.addColorStop(0, 'rgba(255, 170, 80, 0.08)');
      g.addColorStop(1, 'rgba(255, 170, 80, 0)');
      ctx.fillStyle = g;
      ctx.fillRect(0, height - edge, width, edge);
      fillVignette(ctx, width, height, 0.72);
    },
  };
}

export function DeskLampScene({ paused }: SceneProps) {
  return <SceneCanvas name="desklamp" paused={paused} create={createDeskLampScene} minIntervalMs={FRAME_MS} />;
}
