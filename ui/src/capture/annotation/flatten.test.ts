import { describe, expect, it } from 'vitest';
import { flattenToPng, type FlattenCanvas } from './flatten';
import type { Annotation } from './model';
import { recordingContext, type RecordingContext } from './recordingContext';

interface FakeCanvas extends FlattenCanvas {
  ctx: RecordingContext | null;
}

const fakeCanvas = (withContext = true): FakeCanvas => {
  const ctx = withContext ? recordingContext() : null;
  return { width: 300, height: 150, ctx, getContext: () => ctx };
};

const base = { width: 2400, height: 1350 } as unknown as HTMLCanvasElement;
const marks: Annotation[] = [
  { id: 'low', type: 'rect', x: 0, y: 0, w: 10, h: 10, filled: false, color: '#ef4444', thickness: 4 },
  { id: 'high', type: 'step', cx: 5, cy: 5, number: 1, color: '#3b82f6', thickness: 4 },
];

describe('flattenToPng', () => {
  it('makes a canvas of the image natural size, whatever size a new canvas starts with', () => {
    const out = flattenToPng(base, marks, () => fakeCanvas());
    expect(out && [out.width, out.height]).toEqual([2400, 1350]);
  });

  it('draws the image first at (0, 0), then each mark in list order, and nothing else', () => {
    const out = flattenToPng(base, marks, () => fakeCanvas())!;
    const calls = out.ctx!.calls();
    expect(out.ctx!.ops[0]).toEqual(['drawImage', base, 0, 0]);
    expect(calls.filter((c) => c === 'save')).toHaveLength(2);
    expect(calls.indexOf('strokeRect')).toBeLessThan(calls.indexOf('arc'));
    expect(calls).not.toContain('setLineDash');
  });

  it('gives nothing when the new canvas has no 2D context', () => {
    expect(flattenToPng(base, marks, () => fakeCanvas(false))).toBeNull();
  });
});
