import { describe, expect, it } from 'vitest';
import { menuBarHeightOf } from './useCaptureChrome';
import { defaultStopLabel } from './stopKey';

describe('menu bar height', () => {
  it.each<[string, number[] | null, number, number]>([
    ['a 25 point menu bar at ratio 2', [0, 50, 2880, 1750], 2, 25],
    ['the same at ratio 1', [0, 25, 1440, 875], 1, 25],
    ['no device pixel ratio counts as 1', [0, 24, 1440, 876], 0, 24],
    ['no visible frame', null, 2, 0],
    ['a frame without its top', [0], 2, 0],
  ])('%s', (_name, frame, ratio, height) => {
    expect(menuBarHeightOf(frame, ratio)).toBe(height);
  });
});

describe('default stop key', () => {
  it('is ⌃⌥2 on macOS and Ctrl+F2 elsewhere', () => {
    expect([defaultStopLabel(true), defaultStopLabel(false)]).toEqual(['⌃⌥2', 'Ctrl+F2']);
  });
});
