import { describe, expect, it } from 'vitest';
import {
  backingSize,
  clientToImage,
  dimAreas,
  hintPlacement,
  imageRectToScreen,
  rectBetween,
  reportedRegion,
  scrollBannerBox,
  sizeLabelPlacement,
  sizeLabelText,
} from './regionMapping';

const retina = { naturalWidth: 2880, naturalHeight: 1800 };
const window1440 = { left: 0, top: 0, width: 1440, height: 900 };

describe('mouse points in image pixels', () => {
  it.each([
    ['a 2880 x 1800 capture in a 1440 x 900 window', 100, 100, window1440, retina, { x: 200, y: 200 }],
    ['the same at the far corner', 1440, 900, window1440, retina, { x: 2880, y: 1800 }],
    ['a canvas that does not start at the origin', 110, 60, { left: 10, top: 10, width: 1440, height: 900 }, retina, { x: 200, y: 100 }],
    ['a capture as big as the window', 37.5, 12, { left: 0, top: 0, width: 1920, height: 1080 }, { naturalWidth: 1920, naturalHeight: 1080 }, { x: 37.5, y: 12 }],
    ['without an image the point stays in CSS pixels', 100, 100, window1440, null, { x: 100, y: 100 }],
  ])('%s', (_name, cx, cy, box, image, point) => {
    expect(clientToImage(cx, cy, box, image)).toEqual(point);
  });

  it('maps an image rectangle back onto the screen', () => {
    expect(imageRectToScreen({ x: 200, y: 200, w: 200, h: 100 }, 1440, 900, retina)).toEqual({ x: 100, y: 100, w: 100, h: 50 });
  });

  it.each([
    [1440, 900, 2, { width: 2880, height: 1800 }],
    [1440, 900, 0, { width: 1440, height: 900 }],
    [1001, 333, 1.5, { width: 1502, height: 500 }],
  ])('backing store of %ix%i at ratio %s', (w, h, r, size) => {
    expect(backingSize(w, h, r)).toEqual(size);
  });
});

describe('what a drag reports', () => {
  it.each([
    ['the 2880 x 1800 example', { x: 200, y: 200 }, { x: 400, y: 300 }, { x: 200, y: 200, w: 200, h: 100 }],
    ['reversed: bottom-right to top-left', { x: 400, y: 300 }, { x: 200, y: 200 }, { x: 200, y: 200, w: 200, h: 100 }],
    ['reversed in x only', { x: 400, y: 200 }, { x: 200, y: 300 }, { x: 200, y: 200, w: 200, h: 100 }],
    ['3 x 200 is too narrow', { x: 10, y: 10 }, { x: 13, y: 210 }, null],
    ['200 x 3.9 is too low', { x: 10, y: 10 }, { x: 210, y: 13.9 }, null],
    ['4 x 4 is the smallest', { x: 10, y: 10 }, { x: 14, y: 14 }, { x: 10, y: 10, w: 4, h: 4 }],
    ['a click reports nothing', { x: 50, y: 50 }, { x: 50, y: 50 }, null],
    ['fractions are rounded at the end', { x: 10.4, y: 10.6 }, { x: 20.2, y: 30.1 }, { x: 10, y: 11, w: 10, h: 20 }],
  ])('%s', (_name, a, b, region) => {
    expect(reportedRegion(rectBetween(a, b))).toEqual(region);
  });
});

describe('selector layout', () => {
  it('dims the four areas around the selection', () => {
    expect(dimAreas({ x: 100, y: 50, w: 200, h: 100 }, 1000, 600)).toEqual([
      { x: 0, y: 0, w: 1000, h: 50 },
      { x: 0, y: 150, w: 1000, h: 450 },
      { x: 0, y: 50, w: 100, h: 100 },
      { x: 300, y: 50, w: 700, h: 100 },
    ]);
  });

  it.each([
    ['ends 8 px inside the selection', { x: 100, y: 200, w: 300, h: 100 }, 1000, 60, 332, 194],
    ['ends 8 px inside the window when the selection reaches its edge', { x: 900, y: 200, w: 100, h: 50 }, 1000, 60, 932, 194],
    ['keeps its baseline at 18 near the top', { x: 100, y: 5, w: 300, h: 100 }, 1000, 60, 332, 18],
  ])('size label %s', (_name, sel, width, textWidth, left, baseline) => {
    const place = sizeLabelPlacement(sel, width, textWidth);
    expect([place.left, place.baseline]).toEqual([left, baseline]);
    expect(place.box).toEqual({ x: left - 4, y: baseline - 13, w: textWidth + 8, h: 18 });
  });

  it('reads the size in whole image pixels', () => {
    expect(sizeLabelText({ x: 0, y: 0, w: 199.6, h: 100.2 })).toBe('200 × 100');
  });

  it('centres the hint above the bottom and the banner under the menu bar', () => {
    expect(hintPlacement(1000, 600, 300)).toEqual({ left: 350, baseline: 576, box: { x: 338, y: 560, w: 324, h: 24 } });
    expect(scrollBannerBox(1000, 200, 400, 0)).toEqual({ x: 284, y: 8, w: 432, h: 56 });
    expect(scrollBannerBox(1000, 500, 400, 25)).toEqual({ x: 234, y: 33, w: 532, h: 56 });
  });
});
