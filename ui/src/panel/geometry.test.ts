import { describe, expect, it } from 'vitest';
import { collapseRect, dockRect, expandRect, parseWorkArea, type ScreenArea } from './geometry';

const area = (dpr: number, left: number, top: number, width: number, height: number, screenHeight = height): ScreenArea => ({
  dpr,
  left,
  top,
  width,
  height,
  screenHeight,
});

describe('dockRect', () => {
  it.each([
    ['other systems, work area docked right', false, 'right', area(1.5, 0, 0, 1280, 693), [0, 0, 1920, 1040, 7], { x: 1592, y: 0, width: 315, height: 1037 }],
    ['other systems, work area docked left (less the inset)', false, 'left', area(1.5, 0, 0, 1280, 693), [0, 0, 1920, 1040, 7], { x: -7, y: 0, width: 315, height: 1037 }],
    ['other systems, offset work area at dpr 1 with an inset (the 8.5 px margin rounds up to 9)', false, 'right', area(1, 0, 0, 1, 1), [100, 30, 1800, 1000, 3], { x: 1681, y: 30, width: 210, height: 998 }],
    ['other systems without an inset (X11): flush with the right edge', false, 'right', area(1, 0, 0, 1, 1), [0, 0, 1920, 1080, 0], { x: 1710, y: 0, width: 210, height: 1078 }],
    ['other systems without an inset: flush with the left edge', false, 'left', area(1, 0, 0, 1, 1), [0, 0, 1920, 1080, 0], { x: 0, y: 0, width: 210, height: 1078 }],
    ['other systems, no answer: the available area', false, 'right', area(1, 0, 25, 1440, 875), null, { x: 1230, y: 25, width: 210, height: 873 }],
    ['other systems, no answer, docked left', false, 'left', area(2, 10, 0, 1000, 700), null, { x: 20, y: 0, width: 420, height: 1396 }],
    ['macOS, visible frame, docked right', true, 'right', area(2, 0, 25, 1440, 850), [0, 50, 2880, 1700], { x: 2460, y: 50, width: 420, height: 1696 }],
    ['macOS, visible frame, docked left', true, 'left', area(2, 0, 25, 1440, 850), [0, 50, 2880, 1700], { x: 0, y: 50, width: 420, height: 1696 }],
    ['macOS, no frame: the available area', true, 'right', area(1, 0, 25, 1440, 875), null, { x: 1230, y: 25, width: 210, height: 873 }],
  ] as const)('%s', (_name, mac, side, screen, answer, rect) => {
    expect(dockRect(mac, side, screen, answer ? [...answer] : null)).toEqual(rect);
  });
});

describe('parseWorkArea', () => {
  it.each([
    [[0, 0, 1920, 1040, 7], [0, 0, 1920, 1040, 7]],
    [[0, 0, 1920, 1040], [0, 0, 1920, 1040, 0]],
    [null, null],
    [[0, 0, 1920], null],
    [[0, null, 1920, 1040, 0], null],
    ['0,0,1,1', null],
  ])('%j gives %j', (answer, parsed) => {
    expect(parseWorkArea(answer)).toEqual(parsed);
  });
});

describe('collapse and expand geometry on other systems', () => {
  // dpr 1.5, available area 1280 × 693 page units at (0, 0); inset 7.
  const screen = area(1.5, 0, 0, 1280, 693, 720);

  it.each([
    ['right', { x: 1920 - 30, y: 0, width: 30, height: 1037 }],
    ['left', { x: -7, y: 0, width: 30, height: 1037 }],
  ] as const)('collapsing docked %s keeps the height at the top of the area, 20 logical px wide', (side, rect) => {
    expect(collapseRect(false, side, screen, 7, 1037)).toEqual(rect);
  });

  it.each([
    ['right', { width: 315, height: 1037 }, { x: 1920 - 315 - 13, y: 0, width: 315, height: 1037 }],
    ['left', { width: 315, height: 1037 }, { x: -7, y: 0, width: 315, height: 1037 }],
    ['right', { width: 500, height: 900 }, { x: 1920 - 500 - 13, y: 0, width: 500, height: 900 }],
    ['right', { width: 0, height: 0 }, { x: 1920 - 315 - 13, y: 0, width: 315, height: 1040 }],
  ] as const)('expanding docked %s from %j', (side, remembered, rect) => {
    expect(expandRect(false, side, screen, 7, remembered, null)).toEqual(rect);
  });

  it('a screen offset to the right moves both edges', () => {
    const second = area(1, 1920, 40, 1280, 1000);
    expect(collapseRect(false, 'right', second, 0, 998)).toEqual({ x: 3200 - 20, y: 40, width: 20, height: 998 });
    expect(expandRect(false, 'left', second, 0, { width: 210, height: 998 }, null)).toEqual({ x: 1920, y: 40, width: 210, height: 998 });
  });
});

describe('collapse and expand geometry on macOS', () => {
  const screen = area(2, 0, 25, 1440, 850, 900);

  it('the strip is 10 logical px wide and as high as the whole screen at y = 0', () => {
    expect(collapseRect(true, 'right', screen, 0, 1696)).toEqual({ x: 2880 - 20, y: 0, width: 20, height: 1800 });
    expect(collapseRect(true, 'left', screen, 0, 1696)).toEqual({ x: 0, y: 0, width: 20, height: 1800 });
  });

  it('expanding takes the remembered size, the frame y and no right margin', () => {
    expect(expandRect(true, 'right', screen, 0, { width: 420, height: 1696 }, [0, 50, 2880, 1700])).toEqual({
      x: 2460,
      y: 50,
      width: 420,
      height: 1696,
    });
  });

  it('without a remembered size the frame height is used, and without a frame the available area', () => {
    expect(expandRect(true, 'right', screen, 0, { width: 0, height: 0 }, [0, 50, 2880, 1700]).height).toBe(1700);
    expect(expandRect(true, 'right', screen, 0, { width: 0, height: 0 }, null)).toEqual({ x: 2460, y: 50, width: 420, height: 1700 });
  });
});
