import { describe, expect, it } from 'vitest';
import { defaultSaveName, instantDefaultName, instantFileName } from './saveNames';

describe('defaultSaveName (local time)', () => {
  const morning = new Date(2025, 2, 2, 9, 5, 3);
  it.each([
    ['image', morning, 'screenshot-2025-03-02-090503'],
    ['text', morning, 'note-2025-03-02-090503'],
    ['text', new Date(2024, 11, 31, 23, 59, 59), 'note-2024-12-31-235959'],
    ['image', new Date(2026, 0, 1, 0, 0, 0), 'screenshot-2026-01-01-000000'],
  ] as const)('%s at %s gives %s', (kind, when, name) => {
    expect(defaultSaveName(kind, when)).toBe(name);
  });
});

describe('instantDefaultName (UTC)', () => {
  it.each([
    [Date.UTC(2025, 2, 2, 9, 5, 3, 123), 'screenshot-2025-03-02T09-05-03'],
    [Date.UTC(2024, 11, 31, 23, 59, 59, 999), 'screenshot-2024-12-31T23-59-59'],
  ])('%s gives %s', (ms, name) => {
    expect(instantDefaultName(new Date(ms))).toBe(name);
  });
});

describe('instantFileName', () => {
  it.each([
    ['shot', 'shot.png'],
    ['  shot  ', 'shot.png'],
    ['shot.png', 'shot.png'],
    ['shot.PNG', 'shot.PNG.png'],
    ['', 'screenshot-x.png'],
    ['   ', 'screenshot-x.png'],
  ])('typed %j asks for %j', (typed, file) => {
    expect(instantFileName(typed, 'screenshot-x')).toBe(file);
  });
});
