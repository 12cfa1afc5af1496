// Firelight in a dark hall: a flickering glow from below and rising embers.
// The hall lit by the fire at its weakest and at its strongest, and the
// vignette, are drawn once per size into layers; a frame copies the weak
// one, the strong one over it at the flicker's share of the way between
// them, draws the embers and copies the vignette, each over the rows the
// glows and the embers reach (the rows above stay as they were drawn).
import { SceneCanvas, SMOOTH_FRAME_MS, type Scene, type SceneProps } from './SceneCanvas';
import { drawLayerRows, fillGlow, fillVertical, fillVignette, randomIn, sceneLayer, withAlpha } from './paint';

const MAX_EMBERS = 55;
/** A new ember has this chance per sixtieth of a second (while fewer than the most exist). */
const SPAWN_CHANCE = 0.25;
const DUST_COUNT = 30;
/** An ember's glow reaches this many times its size. */
const EMBER_GLOW = 5;
/** The flicker's range: 0.75 with its waves and its noise at their most either way. */
const FLICKER_MIN = 0.75 - 0.12 - 0.08 - 0.025;
const FLICKER_MAX = 0.75 + 0.12 + 0.08 + 0.025;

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

  // The flicker scales each glow's opacity, between FLICKER_MIN and FLICKER_MAX.
  const flickerAt = (now: number) => {
    const s = now / 1000;
    return 0.75 + 0.12 * Math.sin(s * 7.1) + 0.08 * Math.sin(s * 13.7 + 1.3) + 0.05 * (Math.random() - 0.5);
  };
  const fireRadius = () => Math.max(width, height) * 0.75;
  // The highest row the fire's glows reach (the wide one's, the largest):
  // above it the weak and the strong hall are the same.
  const fireTop = () => height - fireRadius() * 0.88;
  const edgeHeight = () => Math.max(18, height * 0.04);
  const drawWideGlow = (c: CanvasRenderingContext2D) => {
    const r = fireRadius();
    fillGlow(c, width / 2, height + r * 0.12, r, '255, 120, 30', 1);
  };
  const drawNearGlow = (c: CanvasRenderingContext2D) => fillGlow(c, width / 2, height, fireRadius() * 0.45, '255, 170, 60', 1);
  const drawEdge = (c: CanvasRenderingContext2D) => {
    const edge = edgeHeight();
    const g = c.createLinearGradient(0, height, 0, height - edge);
    g.addColorStop(0, 'rgba(255, 130, 40, 1)');
    g.addColorStop(1, 'rgba(255, 130, 40, 0)');
    c.fillStyle = g;
    c.fillRect(0, height - edge, width, edge);
  };
  let weakFire: HTMLCanvasElement | null = null;
  let strongFire: HTMLCanvasElement | null = null;
  let vignette: HTMLCanvasElement | null = null;
  /** Whether the whole scene was drawn since the last resize. */
  let drawnOnce = false;

  // The hall with the fire's glows at the flicker's strength, as each glow
  // was once copied over it at that opacity.
  const drawLitHall = (c: CanvasRenderingContext2D, flicker: number) => {
    drawHall(c);
    withAlpha(c, 0.32 * flicker, () => drawWideGlow(c));
    withAlpha(c, 0.22 * flicker, () => drawNearGlow(c));
    withAlpha(c, 0.4 * flicker, () => drawEdge(c));
  };
  // Between the two lit halls: near enough the same as drawing the glows at
  // that strength (they differ by the glows' products: two levels of 255 at
  // most, where all three meet).
  const drawFire = (now: number, top: number) => {
    const share = (flickerAt(now) - FLICKER_MIN) / (FLICKER_MAX - FLICKER_MIN);
    drawLayerRows(ctx, weakFire, width, top, height);
    withAlpha(ctx, Math.max(0, Math.min(1, share)), () => drawLayerRows(ctx, strongFire, width, top, height));
  };

  // Moves the embers, adds the new ones and drops the spent ones.
  const moveEmbers = (now: number, dt: number) => {
    // As many births on average as at sixty frames a second, whatever the frame rate.
    const expected = SPAWN_CHANCE * dt * 60;
    const births = Math.floor(expected) + (Math.random() < expected % 1 ? 1 : 0);
    for (let i = 0; i < births && embers.length < MAX_EMBERS; i++) embers.push(spawn());
    const s = now / 1000;
    embers = embers.filter((e) => {
      e.x += (e.vx + Math.sin(s * 2 + e.wobble) * 10) * dt;
      e.y += e.vy * dt;
      e.life -= e.decay * dt;
      return e.life > 0 && e.y >= -10;
    });
  };
  // The highest row an ember's glow reaches.
  const embersTop = () => embers.reduce((top, e) => Math.min(top, e.y - e.size * EMBER_GLOW - 2), height);
  const drawEmbers = () => {
    for (const e of embers) {
      const [r, g, b] = emberRgb(e.life);
      fillGlow(ctx, e.x, e.y, e.size * EMBER_GLOW, `${r}, ${g}, ${b}`, 0.28 * e.life);
      ctx.fillStyle = `rgba(${r}, ${g}, ${b}, ${Math.min(1, 0.35 + e.life).toFixed(3)})`;
      ctx.beginPath();
      ctx.arc(e.x, e.y, e.size * (0.6 + 0.4 * e.life), 0, Math.PI * 2);
      ctx.fill();
    }
  };

  const drawHall = (c: CanvasRenderingContext2D) => {
    fillVertical(c, 0, height, width, ['#060402', '#0c0804', '#180e05']);
    for (const d of dust) {
      c.fillStyle = `rgba(210, 170, 120, ${d.alpha})`;
      c.fillRect(d.x, d.y, 1, 1);
    }
  };

  return {
    resize(w, h) {
      width = w;
      height = h;
      drawnOnce = false;
      dust = Array.from({ length: DUST_COUNT }, () => ({
        x: Math.floor(randomIn(0, w)),
        y: Math.floor(randomIn(0, h)),
        alpha: Number(randomIn(0.06, 0.18).toFixed(3)),
      }));
      weakFire = sceneLayer(ctx, w, h, (c) => drawLitHall(c, FLICKER_MIN));
      strongFire = sceneLayer(ctx, w, h, (c) => drawLitHall(c, FLICKER_MAX));
      vignette = sceneLayer(ctx, w, h, (c) => fillVignette(c, w, h, 0.65));
    },
    draw(now, dt) {
      // Above the fire's glows and the embers (where they were and where they
      // are now) nothing changes: the frame redraws the rows below only.
      const before = embersTop();
      moveEmbers(now, dt);
      const top = drawnOnce ? Math.max(0, Math.floor(Math.min(fireTop(), before, embersTop()))) : 0;
      drawnOnce = true;
      drawFire(now, top);
      drawEmbers();
      drawLayerRows(ctx, vignette, width, top, height);
    },
  };
}

export function DungeonEmbers({ paused }: SceneProps) {
  return <SceneCanvas name="dungeon" paused={paused} create={createDungeonEmbers} minIntervalMs={SMOOTH_FRAME_MS} />;
}
