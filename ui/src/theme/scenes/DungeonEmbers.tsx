// Firelight in a dark hall: a flickering glow from below and rising embers.
import { SceneCanvas, type Scene } from './SceneCanvas';
import { fillGlow, fillVertical, fillVignette, randomIn } from './paint';

const MAX_EMBERS = 55;
const SPAWN_CHANCE = 0.25;
const DUST_COUNT = 30;

interface Ember {
  x: number;
  y: number;
  vx: number;
  vy: number;
  /** 1 at birth, 0 when spent. */
  life: number;
  decay: number;
  size: number;
  wobble: number;
}

interface Dust {
  x: number;
  y: number;
  alpha: number;
}

/** Ember colour by remaining life: pale yellow, then orange, then dark red. */
export function emberRgb(life: number): [number, number, number] {
  const mix = (a: number[], b: number[], t: number) =>
    a.map((v, i) => Math.round(v + (b[i] - v) * t)) as [number, number, number];
  const paleYellow = [255, 244, 190];
  const orange = [255, 146, 40];
  const darkRed = [140, 26, 8];
  const l = Math.max(0, Math.min(1, life));
  return l > 0.6 ? mix(orange, paleYellow, (l - 0.6) / 0.4) : mix(darkRed, orange, l / 0.6);
}

export function createDungeonEmbers(ctx: CanvasRenderingContext2D): Scene {
  let width = 0;
  let height = 0;
  let embers: Ember[] = [];
  let dust: Dust[] = [];

  const spawn = (): Ember => ({
    x: width / 2 + randomIn(-0.28, 0.28) * width,
    y: height + randomIn(-16, 4),
    vx: randomIn(-8, 8),
    vy: -randomIn(18, 55),
    life: 1,
    decay: randomIn(0.1, 0.28),
    size: randomIn(0.8, 2.2),
    wobble: randomIn(0, Math.PI * 2),
  });

  const drawFire = (now: number) => {
    const s = now / 1000;
    const flicker =
      0.75 + 0.12 * Math.sin(s * 7.1) + 0.08 * Math.sin(s * 13.7 + 1.3) + 0.05 * (Math.random() - 0.5);
    const r = Math.max(width, height) * 0.75;
    fillGlow(ctx, width / 2, height + r * 0.12, r, '255, 120, 30', 0.32 * flicker);
    fillGlow(ctx, width / 2, height, r * 0.45, '255, 170, 60', 0.22 * flicker);
    const edge = Math.max(18, height * 0.04);
    const g = ctx.createLinearGradient(0, height, 0, height - edge);
    g.addColorStop(0, `rgba(255, 130, 40, ${(0.4 * flicker).toFixed(3)})`);
    g.addColorStop(1, 'rgba(255, 130, 40, 0)');
    ctx.fillStyle = g;
    ctx.fillRect(0, height - edge, width, edge);
  };

  const drawEmbers = (now: number, dt: number) => {
    if (embers.length < MAX_EMBERS && Math.random() < SPAWN_CHANCE) embers.push(spawn());
    const s = now / 1000;
    embers = embers.filter((e) => {
      e.x += (e.vx + Math.sin(s * 2 + e.wobble) * 10) * dt;
      e.y += e.vy * dt;
      e.life -= e.decay * dt;
      if (e.life <= 0 || e.y < -10) return false;
      const [r, g, b] = emberRgb(e.life);
      fillGlow(ctx, e.x, e.y, e.size * 5, `${r}, ${g}, ${b}`, 0.28 * e.life);
      ctx.fillStyle = `rgba(${r}, ${g}, ${b}, ${Math.min(1, 0.35 + e.life).toFixed(3)})`;
      ctx.beginPath();
      ctx.arc(e.x, e.y, e.size * (0.6 + 0.4 * e.life), 0, Math.PI * 2);
      ctx.fill();
      return true;
    });
  };

  return {
    resize(w, h) {
      width = w;
      height = h;
      dust = Array.from({ length: DUST_COUNT }, () => ({
        x: Math.floor(randomIn(0, w)),
        y: Math.floor(randomIn(0, h)),
        alpha: Number(randomIn(0.06, 0.18).toFixed(3)),
      }));
    },
    draw(now, dt) {
      fillVertical(ctx, 0, height, width, ['#060402', '#0c0804', '#180e05']);
      for (const d of dust) {
        ctx.fillStyle = `rgba(210, 170, 120, ${d.alpha})`;
        ctx.fillRect(d.x, d.y, 1, 1);
      }
      drawFire(now);
      drawEmbers(now, dt);
      fillVignette(ctx, width, height, 0.65);
    },
  };
}

export function DungeonEmbers() {
  return <SceneCanvas name="dungeon" create={createDungeonEmbers} />;
}
