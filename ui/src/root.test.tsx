import { describe, expect, it } from 'vitest';
import { pickRootView } from './root';

describe('pickRootView', () => {
  it.each([
    ['', 'panel'],
    ['?capture=1', 'capture'],
    ['?capture=true', 'panel'],
    ['?capture=2', 'panel'],
    ['?capture', 'panel'],
    ['?scrollBanner=1&stop=%E2%8C%83%E2%8C%A52', 'scrollBanner'],
    ['?regionBorder=1', 'regionBorder'],
    ['?capture=1&regionBorder=1', 'regionBorder'],
    ['?capture=1&scrollBanner=1', 'scrollBanner'],
  ])('%s shows %s', (search, view) => {
    expect(pickRootView(search)).toBe(view);
  });
});
