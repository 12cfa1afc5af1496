import { describe, expect, it } from 'vitest';
import { dividersShown, dragWeights, sectionPercents, sectionWeights, type SectionVisibility } from './sectionLayout';

const ALL: SectionVisibility = [true, true, true, true];

describe('sectionWeights', () => {
  it.each([
    [[20, 40, 20, 20], [20, 40, 20, 20]],
    [[10, 10, 10, 10, 99], [10, 10, 10, 10]],
    [[0, 50, 25, 25], [20, 40, 20, 20]],
    [[20, 40, 20], [20, 40, 20, 20]],
    [[20, '40', 20, 20], [20, 40, 20, 20]],
    [[20, NaN, 20, 20], [20, 40, 20, 20]],
    ['20,40,20,20', [20, 40, 20, 20]],
    [undefined, [20, 40, 20, 20]],
  ])('%j gives %j', (stored, weights) => {
    expect(sectionWeights(stored)).toEqual(weights);
  });
});

describe('sectionPercents', () => {
  it.each<[string, number[], SectionVisibility, number[]]>([
    ['all shown', [20, 40, 20, 20], ALL, [20, 40, 20, 20]],
    ['Tasks and Terminal hidden', [20, 40, 20, 20], [false, true, true, false], [0, 200 / 3, 100 / 3, 0]],
    ['weights that do not add up to 100', [1, 1, 2, 0.5], [true, true, true, false], [25, 25, 50, 0]],
    ['one section takes the whole area', [20, 40, 20, 20], [false, false, false, true], [0, 0, 0, 100]],
  ])('%s', (_name, weights, visible, percents) => {
    sectionPercents(weights, visible).forEach((p, i) => expect(p).toBeCloseTo(percents[i], 10));
  });
});

describe('dividersShown', () => {
  it.each<[SectionVisibility, [boolean, boolean, boolean]]>([
    [ALL, [true, true, true]],
    [[true, true, false, false], [true, false, false]],
    [[false, true, true, false], [false, true, false]],
    [[true, false, false, true], [false, true, false]],
    [[false, false, true, true], [false, false, true]],
    [[true, false, false, false], [false, false, false]],
    [[false, false, false, false], [false, false, false]],
  ])('%j draws %j', (visible, dividers) => {
    expect(dividersShown(visible)).toEqual(dividers);
  });
});

describe('dragWeights', () => {
  const start = [20, 40, 20, 20];

  it.each<[string, number, number, number[]]>([
    ['divider 0 down by 10 % of the area', 0, 50, [30, 30, 20, 20]],
    ['divider 0 far upwards stops at 3', 0, -5000, [3, 57, 20, 20]],
    ['divider 0 far downwards stops at t − 3', 0, 5000, [57, 3, 20, 20]],
    ['divider 1 moves Pouchels and Scratchpad only', 1, -100, [20, 20, 40, 20]],
    ['divider 2 moves Scratchpad and Terminal only', 2, 25, [20, 40, 25, 15]],
  ])('%s', (_name, index, deltaPx, expected) => {
    // The area is 500 px high: 5 px is 1 %.
    dragWeights(start, index, deltaPx, 500).forEach((w, i) => expect(w).toBeCloseTo(expected[i], 10));
  });

  it('an area without height changes nothing', () => {
    expect(dragWeights(start, 0, 50, 0)).toEqual(start);
  });

  it('leaves the start list untouched', () => {
    const copy = [...start];
    dragWeights(copy, 0, 50, 500);
    expect(copy).toEqual(start);
  });
});
