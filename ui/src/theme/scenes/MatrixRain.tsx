// Digital rain: green glyph columns falling on black, one head per column.
// A column's picture changes only when its head enters a row, so a frame
// redraws just those columns.
import { SceneCanvas, SMOOTH_FRAME_MS, type Scene, type SceneProps } from './SceneCanvas';
import { randomIn, randomInt } from './paint';

const CELL = 11;
const GLYPHS = Array.from('アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲン01アABC#$%');
const ROWS_PER_SECOND = 3;

interface Column {
  /** Row of the head, fractional; negative above the top. */
  head: number;
  /** Last whole row the head has entered. */
  entered: number;
  /** Rows of the fading trail, head included. */
  trail: number;
  /** Rows behind the head the column stays busy before it restarts. */
  linger: number;
  glyphs: string[];
}

/** Opacity of the k-th row behind the head (k ≥ 2) in a trail of `length` rows. */
export function trailAlpha(k: number, length: number): number {
  if (length <= 1) return 0;
  return 0.85 * Math.pow(Math.max(0, 1 - (k - 1) / (length - 1)), 1.5);
}

function randomGlyph(): string {
  return GLYPHS[Math.floor(Math.random() * GLYPHS.length)];
}

function startColumn(rows: number, head: number): Column {
  const trail = randomInt(6, 16);
  return {
    head,
    entered: Math.floor(head),
    trail,
    linger: Math.floor(trail * 1.2) + 3,
    glyphs: new Array<string>(rows).fill(''),
  };
}

export function createMatrixRain(ctx: CanvasRenderingContext2D): Scene {
  let width = 0;
  let height = 0;
  let rows = 0;
  let columns: Column[] = [];

  let whole = true;

  /** Moves the head on; true when the column's picture changed. */
  const advance = (col: Column, dt: number): boolean => {
    col.head += ROWS_PER_SECOND * dt;
    const row = Math.floor(col.head);
    const moved = row !== col.entered;
    for (let r = col.entered + 1; r <= row; r++) {
      if (r >= 0 && r < rows) col.glyphs[r] = randomGlyph();
    }
    col.entered = row;
    // The whole tail has left the bottom: clear and restart above the top.
    if (row - col.linger >= rows) {
      Object.assign(col, startColumn(rows, -randomInt(5, 25)));
    }
    return moved;
  };

  const drawColumn = (col: Column, x: number) => {
    const head = Math.floor(col.head);
    for (let k = 0; k < col.trail; k++) {
      const r = head - k;
      if (r < 0) break;
      if (r >= rows) continue;
      const glyph = col.glyphs[r];
      if (!glyph) continue;
      if (k === 0) ctx.fillStyle = '#cfffcf';
      else if (k === 1) ctx.fillStyle = 'rgba(0, 255, 0, 0.9)';
      else {
        const alpha = trailAlpha(k, col.trail);
        if (alpha < 0.005) continue;
        ctx.fillStyle = `rgba(0, 255, 0, ${alpha.toFixed(3)})`;
      }
      ctx.fillText(glyph, x, r * CELL);
    }
  };

  return {
    resize(w, h) {
      width = w;
      height = h;
      rows = Math.ceil(h / CELL);
      const count = Math.ceil(w / CELL);
      columns = Array.from({ length: count }, () => startColumn(rows, randomIn(-25, rows)));
      whole = true;
    },
    draw(_now, dt) {
      ctx.font = `${CELL}px monospace`;
      ctx.textAlign = 'center';
      ctx.textBaseline = 'top';
      const changed = columns.map((col) => advance(col, dt));
      if (whole) {
        whole = false;
        ctx.fillStyle = '#000';
        ctx.fillRect(0, 0, width, height);
        columns.forEach((col, i) => drawColumn(col, i * CELL + CELL / 2));
        return;
      }
      changed.forEach((moved, i) => {
        if (!moved) return;
        // The column's strip afresh; glyphs of its neighbours may reach into it.
        ctx.save();
        ctx.beginPath();
        ctx.rect(i * CELL, 0, CELL, height);
        ctx.clip();
        ctx.fillStyle = '#000';
        ctx.fillRect(i * CELL, 0, CELL, height);
        for (let j = Math.max(0, i - 1); j <= Math.min(columns.length - 1, i + 1); j++)
          drawColumn(columns[j], j * CELL + CELL / 2);
        ctx.restore();
      });
    },
  };
}

export function MatrixRain({ paused }: SceneProps) {
  return <SceneCanvas name="matrix" paused={paused} create={createMatrixRain} minIntervalMs={SMOOTH_FRAME_MS} opaque />;
}
