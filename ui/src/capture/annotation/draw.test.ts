import { describe, expect, it } from 'vitest';
import { drawAnnotation, drawSelectionOverlay, drawTextLines, wrapText } from './draw';
import type { Annotation } from './model';
import { recordingContext, type Op } from './recordingContext';

const base = { id: 'a', color: '#ef4444', thickness: 4 };
const bubble = (w: number, h: number, shape: 'rect' | 'round' = 'rect', value = 'hello'): Annotation => ({
  ...base,
  type: 'bubble',
  shape,
  x: 0,
  y: 0,
  w,
  h,
  text: value,
  fontSize: 20,
  fontFamily: 'Inter, system-ui, sans-serif',
  bold: false,
  italic: false,
  underline: false,
  highlightBg: false,
});

const draw = (a: Annotation) => {
  const ctx = recordingContext();
  drawAnnotation(ctx, a);
  return ctx;
};
const opsNamed = (ops: Op[], name: string) => ops.filter((op) => op[0] === name);
const close = (a: number, b: number) => Math.abs(a - b) < 1e-9;

describe('drawAnnotation', () => {
  it('wraps every annotation in save and restore so no style leaks', () => {
    const ctx = recordingContext();
    drawAnnotation(ctx, { ...base, type: 'highlight', x: 0, y: 0, w: 10, h: 10 });
    expect(ctx.calls()[0]).toBe('save');
    expect(ctx.calls().at(-1)).toBe('restore');
    expect([ctx.globalAlpha, ctx.fillStyle, ctx.lineWidth]).toEqual([1, '#000000', 1]);
  });

  it('sets the colour, thickness and round joins and caps', () => {
    const ctx = draw({ ...base, type: 'line', x1: 0, y1: 0, x2: 10, y2: 10 });
    expect(ctx.ops.slice(1, 6)).toEqual([
      ['set', 'strokeStyle', '#ef4444'],
      ['set', 'fillStyle', '#ef4444'],
      ['set', 'lineWidth', 4],
      ['set', 'lineJoin', 'round'],
      ['set', 'lineCap', 'round'],
    ]);
    expect(ctx.calls()).toEqual(['save', 'beginPath', 'moveTo', 'lineTo', 'stroke', 'restore']);
  });

  it.each<[string, Annotation, string[]]>([
    ['an outlined rectangle', { ...base, type: 'rect', x: 1, y: 2, w: 3, h: 4, filled: false }, ['strokeRect']],
    ['a filled rectangle', { ...base, type: 'rect', x: 1, y: 2, w: 3, h: 4, filled: true }, ['fillRect', 'strokeRect']],
    ['a filled ellipse', { ...base, type: 'ellipse', x: 0, y: 0, w: 10, h: 2, filled: true }, ['beginPath', 'ellipse', 'fill', 'stroke']],
    ['an ellipse under 2 pixels high draws nothing', { ...base, type: 'ellipse', x: 0, y: 0, w: 10, h: 1.9, filled: true }, []],
    ['a highlight is a fill without outline', { ...base, type: 'highlight', x: 0, y: 0, w: 10, h: 10 }, ['fillRect']],
    ['a pen stroke of one point draws nothing', { ...base, type: 'freehand', points: [[1, 1]] }, []],
    ['a pen stroke is one path', { ...base, type: 'freehand', points: [[0, 0], [1, 1], [2, 0]] }, ['beginPath', 'moveTo', 'lineTo', 'lineTo', 'stroke']],
    ['a bubble narrower than 4 pixels draws no outline', bubble(3.9, 40, 'rect', ''), []],
    ['a round bubble lower than 4 pixels draws no outline', bubble(40, 3, 'round', ''), []],
    ['a round bubble is a stroked ellipse', bubble(40, 30, 'round', ''), ['beginPath', 'ellipse', 'stroke']],
  ])('%s', (_name, a, calls) => {
    expect(draw(a).calls().slice(1, -1)).toEqual(calls);
  });

  it('fills a highlight at opacity 0.35', () => {
    const ctx = draw({ ...base, type: 'highlight', x: 0, y: 0, w: 10, h: 10 });
    expect(ctx.ops).toContainEqual(['set', 'globalAlpha', 0.35]);
  });

  it.each([
    [2, 14],
    [8, 28],
  ])('an arrow of thickness %d has a head %d long and a shaft ending inside it', (thickness, head) => {
    const ctx = draw({ ...base, thickness, type: 'arrow', x1: 0, y1: 50, x2: 100, y2: 50 });
    const lines = opsNamed(ctx.ops, 'lineTo') as [string, number, number][];
    const [shaftEnd, left, right] = lines;
    // Half the shaft's width past the head's base.
    expect(close(shaftEnd[1], 100 - (head * Math.cos(Math.PI / 5) - thickness / 2))).toBe(true);
    expect(shaftEnd[2]).toBe(50);
    for (const p of [left, right]) expect(close(Math.hypot(100 - p[1], 50 - p[2]), head)).toBe(true);
    expect(close(Math.atan2(Math.abs(left[2] - 50), 100 - left[1]), Math.PI / 5)).toBe(true);
    expect(ctx.ops).toContainEqual(['set', 'lineCap', 'butt']);
    expect(ctx.calls().slice(1, -1)).toEqual(['beginPath', 'moveTo', 'lineTo', 'stroke', 'beginPath', 'moveTo', 'lineTo', 'lineTo', 'closePath', 'fill']);
    expect(opsNamed(ctx.ops, 'moveTo')[1]).toEqual(['moveTo', 100, 50]);
  });

  // Paints the recorded paths as pixels: a pixel is painted when its centre
  // lies inside a filled polygon or inside a flat-ended stroked segment.
  const paint = (ops: Op[], width: number, height: number) => {
    const shapes: [number, number][][] = [];
    let path: [number, number][] = [];
    let lineWidth = 1;
    let lineCap = 'butt';
    for (const [name, ...args] of ops) {
      const [a, b] = args as number[];
      if (name === 'set' && args[0] === 'lineWidth') lineWidth = args[1] as number;
      else if (name === 'set' && args[0] === 'lineCap') lineCap = args[1] as string;
      else if (name === 'beginPath') path = [];
      else if (name === 'moveTo' || name === 'lineTo') path.push([a, b]);
      else if (name === 'fill') shapes.push(path);
      else if (name === 'stroke') {
        expect(lineCap).toBe('butt');
        for (let i = 1; i < path.length; i++) {
          const [[x1, y1], [x2, y2]] = [path[i - 1], path[i]];
          const len = Math.hypot(x2 - x1, y2 - y1);
          const [nx, ny] = [((y1 - y2) / len) * (lineWidth / 2), ((x2 - x1) / len) * (lineWidth / 2)];
          shapes.push([[x1 + nx, y1 + ny], [x2 + nx, y2 + ny], [x2 - nx, y2 - ny], [x1 - nx, y1 - ny]]);
        }
      } else if (!['save', 'restore', 'set', 'closePath'].includes(name)) throw new Error(`cannot paint ${name}`);
    }
    const inside = (poly: [number, number][], x: number, y: number) => {
      let odd = false;
      for (let i = 0, j = poly.length - 1; i < poly.length; j = i++) {
        const [[xi, yi], [xj, yj]] = [poly[i], poly[j]];
        if (yi > y !== yj > y && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) odd = !odd;
      }
      return odd;
    };
    return (px: number, py: number) =>
      px >= 0 && py >= 0 && px < width && py < height && shapes.some((poly) => inside(poly, px + 0.5, py + 0.5));
  };

  it.each([
    [1, 0],
    [2, 0],
    [4, 0],
    [8, 0],
    [16, 0],
    [28, 0],
    [28, 0.6],
    [5, -2.2],
  ])('an arrow of thickness %d (angle %s) joins its shaft to its head with no pixel left out', (thickness, angle) => {
    const [x1, y1, length] = [20.5, 200.5, 300];
    const [ux, uy] = [Math.cos(angle), Math.sin(angle)];
    const [x2, y2] = [x1 + ux * length, y1 + uy * length];
    const painted = paint(draw({ ...base, thickness, type: 'arrow', x1, y1, x2, y2 }).ops, 400, 400);
    const head = Math.max(thickness * 3.5, 14);
    const headBase = head * Math.cos(Math.PI / 5);
    // Where the head is at least as wide as the shaft.
    const wide = thickness / 2 / Math.tan(Math.PI / 5);
    const gaps: string[] = [];
    const strays: string[] = [];
    for (let py = 0; py < 400; py++)
      for (let px = 0; px < 400; px++) {
        const [dx, dy] = [px + 0.5 - x2, py + 0.5 - y2];
        const back = -(dx * ux + dy * uy); // distance back from the tip along the arrow
        const side = Math.abs(dx * -uy + dy * ux);
        const inBand = side < thickness / 2 - 1e-6;
        const inHead = back >= 0 && back <= headBase && side <= back * Math.tan(Math.PI / 5) + 1e-6;
        if (inBand && back >= wide && back < length - 1e-6 && !painted(px, py)) gaps.push(`${px},${py}`);
        // Nothing of the shaft shows beside the head: painted pixels are the
        // head or the shaft behind the head's base.
        const shaft = side <= thickness / 2 + 1e-6 && back >= headBase - 1e-6 && back <= length + 1e-6;
        if (painted(px, py) && !inHead && !shaft) strays.push(`${px},${py}`);
      }
    expect(gaps).toEqual([]);
    expect(strays).toEqual([]);
  });

  it('a step of thickness 4 is a disc of radius 22 with its number in bold 24 px white', () => {
    const ctx = draw({ ...base, type: 'step', cx: 40, cy: 30, number: 3 });
    expect(opsNamed(ctx.ops, 'arc')).toEqual([['arc', 40, 30, 22, 0, Math.PI * 2]]);
    expect(ctx.ops).toContainEqual(['set', 'font', 'bold 24px Inter, system-ui, sans-serif']);
    expect(ctx.ops).toContainEqual(['set', 'fillStyle', '#ffffff']);
    expect(ctx.ops).toContainEqual(['set', 'textAlign', 'center']);
    expect(ctx.ops).toContainEqual(['set', 'textBaseline', 'middle']);
    expect(opsNamed(ctx.ops, 'fillText')).toEqual([['fillText', '3', 40, 31]]);
  });

  it.each([
    [30, false],
    [31, true],
  ])('a rectangle bubble %d wide draws its text: %s', (w, drawsText) => {
    expect(opsNamed(draw(bubble(w, 40)).ops, 'fillText').length > 0).toBe(drawsText);
  });

  it('a bubble with blank text draws only its outline', () => {
    expect(opsNamed(draw(bubble(200, 60, 'rect', '  \n ')).ops, 'fillText')).toEqual([]);
  });

  it('a rectangle bubble has its tail below the bottom edge near the left corner', () => {
    const ctx = draw(bubble(90, 60, 'rect', ''));
    // r = min(10, 30, 20) = 10, tail offset 14, tail length 12.
    const lines = opsNamed(ctx.ops, 'lineTo');
    expect(lines).toContainEqual(['lineTo', 24, 60]);
    expect(lines).toContainEqual(['lineTo', 14, 72]);
    expect(lines).toContainEqual(['lineTo', 10, 60]);
    expect(ctx.calls()).toContain('closePath');
  });

  it('a round bubble insets its text by 12 % of its width', () => {
    const ctx = draw(bubble(200, 100, 'round', 'hi'));
    expect(opsNamed(ctx.ops, 'fillText')).toEqual([['fillText', 'hi', 24, 24]]);
  });

  it('a text is drawn line by line from its top-left in its font, without wrapping', () => {
    const ctx = draw({
      ...base,
      type: 'text',
      x: 5,
      y: 7,
      text: 'first line is long\nsecond',
      fontSize: 10,
      fontFamily: 'Georgia, serif',
      bold: true,
      italic: true,
      underline: false,
      highlightBg: false,
    });
    expect(ctx.ops).toContainEqual(['set', 'font', 'italic bold 10px Georgia, serif']);
    expect(opsNamed(ctx.ops, 'fillText')).toEqual([
      ['fillText', 'first line is long', 5, 7],
      ['fillText', 'second', 5, 19],
    ]);
  });
});

describe('wrapText', () => {
  // The recording context measures 5 px per character at its default 10 px font.
  it.each<[string, string, number, string[]]>([
    ['fills lines greedily', 'aaa bbb ccc', 35, ['aaa bbb', 'ccc']],
    ['keeps an empty line as an empty line', 'a\n\nb', 100, ['a', '', 'b']],
    ['never breaks inside a word', 'supercalifragilistic is long', 10, ['supercalifragilistic', 'is', 'long']],
    ['collapses runs of white space', 'a \t  b', 100, ['a b']],
    ['wraps each line on its own', 'aaa bbb\nccc', 20, ['aaa', 'bbb', 'ccc']],
  ])('%s', (_name, text, width, expected) => {
    expect(wrapText(recordingContext(), text, width)).toEqual(expected);
  });
});

describe('drawTextLines', () => {
  it('draws the highlight and underline only under lines with a width, at size-based offsets', () => {
    const ctx = recordingContext();
    ctx.font = '20px Inter';
    drawTextLines(ctx, ['ab', ''], 10, 100, 20, '#22c55e', true, true);
    // "ab" measures 2 × 20 × 0.5 = 20.
    expect(opsNamed(ctx.ops, 'fillRect')).toEqual([['fillRect', 8, 99, 24, 24]]);
    expect(ctx.ops).toContainEqual(['set', 'fillStyle', 'rgba(254, 240, 138, 0.65)']);
    expect(ctx.ops).toContainEqual(['set', 'textBaseline', 'top']);
    expect(opsNamed(ctx.ops, 'fillText')).toEqual([
      ['fillText', 'ab', 10, 100],
      ['fillText', '', 10, 124],
    ]);
    expect(opsNamed(ctx.ops, 'moveTo')).toEqual([['moveTo', 10, 100 + 19.6]]);
    expect(opsNamed(ctx.ops, 'lineTo')).toEqual([['lineTo', 30, 100 + 19.6]]);
    expect(ctx.ops).toContainEqual(['set', 'lineWidth', 1.2]);
    expect(ctx.ops).toContainEqual(['set', 'lineCap', 'butt']);
  });
});

describe('drawSelectionOverlay', () => {
  it('frames a box with a dashed line grown by max(4, n × 0.6) and draws its eight handles', () => {
    const ctx = recordingContext();
    drawSelectionOverlay(ctx, { ...base, type: 'rect', x: 10, y: 20, w: 100, h: 50, filled: false }, 10);
    expect(opsNamed(ctx.ops, 'setLineDash')[0]).toEqual(['setLineDash', [6, 4]]);
    expect(ctx.ops).toContainEqual(['set', 'strokeStyle', 'rgba(59, 130, 246, 0.95)']);
    expect(opsNamed(ctx.ops, 'strokeRect')[0]).toEqual(['strokeRect', 4, 14, 112, 62]);
    expect(opsNamed(ctx.ops, 'fillRect')).toHaveLength(8);
    expect(opsNamed(ctx.ops, 'fillRect')[0]).toEqual(['fillRect', 5, 15, 10, 10]);
    expect(ctx.ops).toContainEqual(['set', 'fillStyle', '#3b82f6']);
    expect(ctx.ops).toContainEqual(['set', 'lineWidth', 1.5]);
  });

  it.each<[string, Annotation, number]>([
    ['a line', { ...base, type: 'line', x1: 0, y1: 0, x2: 10, y2: 10 }, 2],
    ['an arrow', { ...base, type: 'arrow', x1: 0, y1: 0, x2: 10, y2: 10 }, 2],
    ['a step', { ...base, type: 'step', cx: 0, cy: 0, number: 1 }, 1],
  ])('%s has no frame, only its handles', (_name, a, handles) => {
    const ctx = recordingContext();
    drawSelectionOverlay(ctx, a, 6);
    expect(opsNamed(ctx.ops, 'setLineDash')).toEqual([]);
    expect(opsNamed(ctx.ops, 'fillRect')).toHaveLength(handles);
    expect(ctx.ops).toContainEqual(['set', 'lineWidth', 1]);
  });
});
