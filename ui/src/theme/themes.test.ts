import { describe, expect, it } from 'vitest';
import {
  FONT_STACKS,
  THEME_CSS_VARIABLES,
  notePaletteColor,
  themeById,
  themeCssVariables,
  themes,
  withAlpha,
  type Theme,
} from './themes';

const REQUIRED_TEXT: Array<keyof Theme> = [
  'id', 'name', 'description', 'icon', 'background', 'animatedBackground', 'surface',
  'surfaceTitleBar', 'border', 'text', 'textMuted', 'titleColor', 'titleFont', 'bodyFont',
  'accent', 'accentDim', 'accentGlow', 'noteText', 'danger',
];
const OPTIONAL_TEXT: Array<keyof Theme> = ['appOverlay', 'titleGlow', 'noteCardOverlay'];
const HEX6 = /^#[0-9a-f]{6}$/;
const ANIMATED = ['matrix', 'vaporwave', 'vhs', 'spacehud', 'dungeon', 'dadmode'];

describe('theme table', () => {
  it('lists twelve themes in settings order with unique ids', () => {
    expect(themes.map((t) => t.id)).toEqual([
      'default', 'classic', 'minimal', 'dark-mode', 'corkboard', 'matrix',
      'vaporwave', 'dungeon', 'spacehud', 'vhs', 'corporate', 'dadmode',
    ]);
  });

  it.each(themes.map((t) => [t.id, t] as const))('%s has every field in its proper form', (_id, theme) => {
    for (const field of REQUIRED_TEXT) {
      expect(typeof theme[field], field).toBe('string');
      expect((theme[field] as string).length, field).toBeGreaterThan(0);
    }
    for (const field of OPTIONAL_TEXT) {
      if (field in theme) expect(typeof theme[field], field).toBe('string');
    }
    expect(Object.values(FONT_STACKS)).toContain(theme.titleFont);
    expect(Object.values(FONT_STACKS)).toContain(theme.bodyFont);
    expect(theme.notePalette.length).toBeGreaterThan(0);
    expect(['none', 'matrix', 'vaporwave', 'dungeon', 'spacehud', 'vhs', 'desklamp']).toContain(
      theme.animatedBackground,
    );
    // Alpha suffixes are appended to these, so they must be six-digit colours.
    expect(theme.accent).toMatch(HEX6);
    expect(theme.danger).toMatch(HEX6);
    if ('noteStyle' in theme) expect(theme.noteStyle).toBe('card');
    if ('outlineOnlyActive' in theme) expect(typeof theme.outlineOnlyActive).toBe('boolean');
  });

  it('gives an animated canvas and a content veil to exactly the six animated themes', () => {
    expect(themes.filter((t) => t.animatedBackground !== 'none').map((t) => t.id).sort()).toEqual(
      [...ANIMATED].sort(),
    );
    expect(themes.filter((t) => t.appOverlay !== undefined).map((t) => t.id).sort()).toEqual([...ANIMATED].sort());
  });
});

describe('themeById', () => {
  it.each([
    ['matrix', 'matrix'],
    ['dark-mode', 'dark-mode'],
    ['dadmode', 'dadmode'],
    [null, 'default'],
    [undefined, 'default'],
    ['', 'default'],
    ['Matrix', 'default'],
    ['no-such-theme', 'default'],
    ['__proto__', 'default'],
    ['constructor', 'default'],
  ])('%j gives %s', (id, expected) => {
    expect(themeById(id).id).toBe(expected);
  });
});

describe('themeCssVariables', () => {
  it('names the fifteen variables in order and fills absent fields', () => {
    const vars = themeCssVariables(themeById('default'));
    expect(vars.map(([name]) => name)).toEqual([...THEME_CSS_VARIABLES]);
    const byName = Object.fromEntries(vars);
    expect(byName['--th-title-glow']).toBe('none');
    expect(byName['--th-app-overlay']).toBe('transparent');
    expect(byName['--th-bg']).toBe('#0f0f11');
  });

  it('passes gradients, fonts and glows through as they stand', () => {
    const byName = Object.fromEntries(themeCssVariables(themeById('vaporwave')));
    expect(byName['--th-title-glow']).toBe('0 0 4px rgba(255, 113, 206, 0.8)');
    expect(byName['--th-app-overlay']).toBe('rgba(13, 2, 33, 0.45)');
    expect(byName['--th-title-font']).toBe('"Arial Narrow", Arial, Helvetica, sans-serif');
    expect(Object.fromEntries(themeCssVariables(themeById('classic')))['--th-bg']).toBe(
      'linear-gradient(180deg, #fefcf4 0%, #faf2dc 100%)',
    );
  });
});

describe('colour helpers', () => {
  it.each([
    ['#39ff14', '22', '#39ff1422'],
    ['#ECECEC', '1a', '#ECECEC1a'],
    ['rgba(0, 0, 0, 0.5)', '22', 'rgba(0, 0, 0, 0.5)'],
    ['#fff', '22', '#fff'],
  ])('withAlpha(%s, %s) is %s', (color, alpha, expected) => {
    expect(withAlpha(color, alpha)).toBe(expected);
  });

  it('hands palette colours to rows in turn', () => {
    const candy = themeById('corkboard');
    expect(notePaletteColor(candy, 15)).toBe(candy.notePalette[0]);
    expect(notePaletteColor(candy, 14)).toBe('#fed7aa');
    expect(notePaletteColor(themeById('default'), 7)).toBe('#39ff14');
    expect(notePaletteColor({ ...candy, notePalette: [] }, 0)).toBeNull();
  });
});
