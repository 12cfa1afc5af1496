import { describe, expect, it } from 'vitest';
import { dropIndexAt, exceedsDragThreshold, moveByDrop, placeholderSlot, type ItemSpan } from './reorder';

describe('exceedsDragThreshold', () => {
  it.each([
    // dx, dy, mode, starts a drag
    [0, 5, 'vertical', false],
    [0, -5, 'vertical', false],
    [0, 6, 'vertical', true],
    [0, -6, 'vertical', true],
    [40, 0, 'vertical', false],
    [40, 5, 'vertical', false],
    [4, 3, 'distance', false],
    [4, 4, 'distance', true],
    [5, 0, 'distance', false],
    [-6, 0, 'distance', true],
  ] as const)('moved (%d, %d) in %s mode: %s', (dx, dy, mode, expected) => {
    expect(exceedsDragThreshold(dx, dy, mode)).toBe(expected);
  });
});

describe('dropIndexAt', () => {
  // Three rows of 20 px; row 1 is the dragged one and is hidden (skipped).
  const rows: ItemSpan[] = [
    { index: 0, start: 0, end: 20 },
    { index: 2, start: 20, end: 40 },
    { index: 3, start: 40, end: 60 },
  ];
  it.each([
    // pointer, forward, drop index
    [10, true, 2], // below row 0's top: the first leading edge beyond is row 2's
    [10, false, 0], // moving up, row 0's bottom edge lies below the pointer
    [0, true, 2], // an edge exactly at the pointer does not count
    [-5, true, 0],
    [45, true, 4], // past every leading edge: the end of the list
    [45, false, 3],
    [60, false, 4],
    [59, false, 3],
  ])('pointer %d moving forward=%s gives %d', (pointer, forward, expected) => {
    expect(dropIndexAt(rows, pointer, forward, 4)).toBe(expected);
  });

  it('gives the list length for an empty walk', () => {
    expect(dropIndexAt([], 10, true, 1)).toBe(1);
  });
});

describe('moveByDrop', () => {
  const abc = ['A', 'B', 'C'];
  it.each([
    // from, dropIdx, result
    [0, 3, ['B', 'C', 'A']], // first dragged past the last
    [2, 0, ['C', 'A', 'B']], // last dragged above the first
    [0, 2, ['B', 'A', 'C']], // dropped before C: lands between B and C
    [1, 0, ['B', 'A', 'C']],
    [0, 0, null], // its own place
    [0, 1, null], // right after itself is its own place too
    [1, 2, null],
    [2, 3, null],
  ] as const)('from %d dropped before %d', (from, dropIdx, expected) => {
    expect(moveByDrop(abc, from, dropIdx)).toEqual(expected);
  });

  it('leaves the given list untouched and ignores a stale index', () => {
    const list = ['A', 'B'];
    expect(moveByDrop(list, 0, 2)).toEqual(['B', 'A']);
    expect(list).toEqual(['A', 'B']);
    expect(moveByDrop(list, -1, 0)).toBeNull();
    expect(moveByDrop(list, 5, 0)).toBeNull();
  });
});

describe('placeholderSlot', () => {
  it.each([
    [0, 1, 3, 0],
    [2, 1, 3, 2],
    [1, 1, 3, null], // before the hidden dragged item itself: no placeholder
    [3, 1, 3, 'end'],
    [3, 2, 3, 'end'],
  ] as const)('drop %d, dragged %d, length %d', (dropIdx, dragged, length, expected) => {
    expect(placeholderSlot(dropIdx, dragged, length)).toBe(expected);
  });
});
