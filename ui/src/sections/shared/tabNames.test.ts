import { describe, expect, it } from 'vitest';
import { nextTabName } from './tabNames';

describe('nextTabName', () => {
  it.each([
    [['Note', 'Note 3'], 'Note 2'],
    [['Note 1', 'Note 2'], 'Note 3'],
    [['Ideas'], 'Note'],
    [[], 'Note'],
    [['Note'], 'Note 2'],
    [['Note 1'], 'Note 2'], // "Note 1" takes 1 like "Note"
    [['Note', 'Note 02'], 'Note 3'], // leading zeros: the value counts
    [['Note  2', 'Note 2a', 'note 2', 'Note2'], 'Note'], // none of these take a number
    [['Note', 'Note 2', 'Note 4'], 'Note 3'],
  ])('with %j gives %j', (names, expected) => {
    expect(nextTabName(names, 'Note')).toBe(expected);
  });

  it('names terminal tabs with the same rule', () => {
    expect(nextTabName(['Terminal'], 'Terminal')).toBe('Terminal 2');
    expect(nextTabName(['Terminal 2'], 'Terminal')).toBe('Terminal');
    expect(nextTabName(['Note'], 'Terminal')).toBe('Terminal');
  });
});
