// The twelve visual themes of the panel and their CSS variables.
//
// `ThemeProvider` writes these custom properties on the page's root element
// (document.documentElement) and sets its "data-theme" attribute to the
// theme's id. Every window without a provider (capture, scroll banner, region
// borders, and the panel while it loads) gets the style sheet's defaults.
//
//   --th-bg               page background (a colour or a gradient)
//   --th-surface          background of panels, menus, dialogs, popovers
//   --th-surface-titlebar header row and the collapsed strip
//   --th-border           lines, dividers, scroll-bar thumbs
//   --th-text             main text
//   --th-text-muted       secondary text
//   --th-accent           highlight: switches, selection, active rows, buttons
//   --th-accent-dim       darker accent; scroll-bar thumb under the pointer
//   --th-accent-glow      glow around active and hovered elements (rgba)
//   --th-danger           destructive actions and errors
//   --th-title-color      the product title (class "theme-title")
//   --th-title-font       font stack of the product title
//   --th-title-glow       text shadow of the product title ("none" if none)
//   --th-body-font        font stack of everything else
//   --th-app-overlay      veil over the animated canvas behind the content
//                         (class "app-root"; "transparent" if none)
//
// Colours that need an alpha (e.g. "the accent at 13 %") are made in code from
// the `Theme` record with `withAlpha`, which appends two hex digits to the
// six-digit colours: read the record through `useTheme()`.
//
// Class names the theme style sheet styles: "app-root" (the panel's root,
// above the canvas), "theme-title" (the product title), "section-label"
// (section headings; letter-spaced under "vhs"), "theme-canvas" (the animated
// scene). Rows carrying the attribute "data-pouchelid", inputs and text areas
// get per-theme backgrounds; give them their backgrounds through classes, not
// inline styles, so that the theme rules win.

/** Names of the six canvas scenes, or "none". */
export type AnimatedBackgroundName =
  | 'none'
  | 'matrix'
  | 'vaporwave'
  | 'dungeon'
  | 'spacehud'
  | 'vhs'
  | 'desklamp';

export interface Theme {
  /** Key stored in `themeId`; also the root element's "data-theme" value. */
  readonly id: string;
  readonly name: string;
  /** Tooltip of the theme's row in the settings. */
  readonly description: string;
  /** Emoji shown before the name. */
  readonly icon: string;
  readonly background: string;
  readonly animatedBackground: AnimatedBackgroundName;
  readonly appOverlay?: string;
  readonly surface: string;
  readonly surfaceTitleBar: string;
  readonly border: string;
  readonly text: string;
  readonly textMuted: string;
  readonly titleColor: string;
  readonly titleFont: string;
  readonly titleGlow?: string;
  readonly bodyFont: string;
  readonly accent: string;
  readonly accentDim: string;
  readonly accentGlow: string;
  /** Colours given to the pouchel rows in turn (row i: i modulo length). */
  readonly notePalette: readonly string[];
  /** Text colour on rows drawn as cards. */
  readonly noteText: string;
  /** "card": pouchel rows are cards filled with their palette colour. */
  readonly noteStyle?: 'card';
  /** A CSS background image laid over each card. */
  readonly noteCardOverlay?: string;
  /** True: the active pouchel row is only outlined, not tinted. */
  readonly outlineOnlyActive?: boolean;
  readonly danger: string;
}

/** Font stacks shared by several themes. */
export const FONT_STACKS = {
  segoe: '"Segoe UI", system-ui, -apple-system, sans-serif',
  quicksand: 'Quicksand, sans-serif',
  courier: '"Courier New", Courier, monospace',
  narrow: '"Arial Narrow", Arial, Helvetica, sans-serif',
  arial: 'Arial, Helvetica, sans-serif',
  medieval: 'MedievalSharp, cursive',
  vt323: '"VT323", monospace',
} as const;

const F = FONT_STACKS;

/** The theme table, in the order the settings list it. */
export const themes: readonly Theme[] = [
  {
    id: 'default',
    name: 'Neon Default',
    icon: '⚡',
    description: "Orvanta's original neon green",
    animatedBackground: 'none',
    titleFont: F.segoe,
    bodyFont: F.segoe,
    background: '#0f0f11',
    surface: '#18181d',
    text: '#e8e8ec',
    accent: '#39ff14',
    titleColor: '#39ff14',
    surfaceTitleBar: '#0a0a0c',
    border: '#2a2a35',
    textMuted: '#6b7280',
    accentDim: '#166534',
    accentGlow: 'rgba(57, 255, 20, 0.4)',
    danger: '#ef4444',
    notePalette: ['#39ff14'],
    noteText: '#d0e8d0',
    outlineOnlyActive: true,
  },
  {
    id: 'classic',
    name: 'Honey',
    icon: '🍯',
    description: 'Soft warm amber, friendly & readable',
    animatedBackground: 'none',
    titleFont: F.quicksand,
    bodyFont: F.quicksand,
    background: 'linear-gradient(180deg, #fefcf4 0%, #faf2dc 100%)',
    surface: 'rgba(254, 252, 244, 0.95)',
    text: '#150f03',
    accent: '#b8860b',
    titleColor: '#4a2f0a',
    surfaceTitleBar: '#e7c98b',
    border: '#c69a3f',
    textMuted: '#3d2c10',
    accentDim: '#8a6608',
    accentGlow: 'rgba(184, 134, 11, 0.4)',
    danger: '#b91c1c',
    notePalette: ['#fef9c3', '#fde68a', '#fcd34d'],
    noteText: '#150f03',
    noteStyle: 'card',
  },
  {
    id: 'minimal',
    name: 'Minimal',
    icon: '✨',
    description: 'Light, clean, monochrome',
    animatedBackground: 'none',
    titleFont: F.quicksand,
    bodyFont: F.quicksand,
    background: 'linear-gradient(180deg, #f8f6f2 0%, #ece8e2 100%)',
    surface: 'rgba(255, 253, 250, 0.95)',
    text: '#1c1c1e',
    accent: '#5b6e8c',
    titleColor: '#fafaf9',
    surfaceTitleBar: '#2c2c30',
    border: '#d8d0c8',
    textMuted: '#6b6560',
    accentDim: '#3d506e',
    accentGlow: 'rgba(91, 110, 140, 0.3)',
    danger: '#dc2626',
    notePalette: ['#f5f2ec', '#efe9e1', '#e9e2d8'],
    noteText: '#1c1c1e',
    noteStyle: 'card',
  },
  {
    id: 'dark-mode',
    name: 'Dark Mode',
    icon: '🌙',
    description: 'Low light, gray on gray',
    animatedBackground: 'none',
    titleFont: F.quicksand,
    bodyFont: F.quicksand,
    background: 'linear-gradient(180deg, #111827 0%, #18181b 100%)',
    surface: 'rgba(39, 39, 42, 0.92)',
    text: '#f4f4f5',
    accent: '#a1a1aa',
    titleColor: '#fafafa',
    surfaceTitleBar: '#09090b',
    border: '#3f3f46',
    textMuted: '#a1a1aa',
    accentDim: '#52525b',
    accentGlow: 'rgba(161, 161, 170, 0.35)',
    danger: '#f87171',
    notePalette: ['#2a2a2e', '#252528', '#2f2f34'],
    noteText: '#f4f4f5',
    noteStyle: 'card',
  },
  {
    id: 'corkboard',
    name: 'Cotton Candy',
    icon: '🍬',
    description: 'Sweet pastel rainbow, cotton candy skies',
    animatedBackground: 'none',
    titleFont: F.quicksand,
    bodyFont: F.quicksand,
    background: 'linear-gradient(180deg, #c8f0ee 0%, #ffd6e8 100%)',
    surface: 'rgba(255, 255, 255, 0.93)',
    text: '#2e1065',
    accent: '#ec4899',
    titleColor: '#fce7f3',
    surfaceTitleBar: '#5b21b6',
    border: '#c4b5fd',
    textMuted: '#7c3aed',
    accentDim: '#be185d',
    accentGlow: 'rgba(236, 72, 153, 0.5)',
    danger: '#dc2626',
    notePalette: [
      '#fef08a', '#fde047', '#d9f99d', '#bef264', '#a7f3d0',
      '#99f6e4', '#a5f3fc', '#bfdbfe', '#c7d2fe', '#ddd6fe',
      '#e9d5ff', '#f5d0fe', '#fbcfe8', '#fecdd3', '#fed7aa',
    ],
    noteText: '#2e1065',
    noteStyle: 'card',
  },
  {
    id: 'matrix',
    name: 'Matrix',
    icon: '🟢',
    description: 'Digital rain, neon green dark',
    animatedBackground: 'matrix',
    titleFont: F.courier,
    bodyFont: F.courier,
    background: '#000000',
    surface: 'rgba(4, 4, 4, 0.98)',
    text: '#e8e8e8',
    accent: '#39ff14',
    titleColor: '#39ff14',
    appOverlay: 'rgba(0, 0, 0, 0.88)',
    surfaceTitleBar: '#000000',
    border: '#0d3a0d',
    textMuted: '#4a7a4a',
    accentDim: '#0d8c0d',
    accentGlow: 'rgba(57, 255, 20, 0.5)',
    titleGlow: 'none',
    danger: '#ff4444',
    notePalette: ['rgba(10,26,10,0.45)', 'rgba(8,18,8,0.45)', 'rgba(12,30,12,0.45)'],
    noteText: '#f0f0f0',
    noteStyle: 'card',
  },
  {
    id: 'vaporwave',
    name: 'Vaporwave',
    icon: '🌴',
    description: 'Sunset grid, neon pink dream',
    animatedBackground: 'vaporwave',
    titleFont: F.narrow,
    bodyFont: F.arial,
    background: '#0d0221',
    surface: 'rgba(26, 5, 51, 0.92)',
    text: '#ffeefe',
    accent: '#ff71ce',
    titleColor: '#fffb96',
    appOverlay: 'rgba(13, 2, 33, 0.45)',
    surfaceTitleBar: 'rgba(26, 5, 51, 0.92)',
    border: '#ff71ce',
    textMuted: '#ffaee5',
    accentDim: '#b967ff',
    accentGlow: 'rgba(255, 113, 206, 0.6)',
    titleGlow: '0 0 4px rgba(255, 113, 206, 0.8)',
    danger: '#ff4081',
    notePalette: ['#ff71ce', '#01cdfe', '#b967ff', '#fffb96', '#05ffa1'],
    noteText: '#1a0533',
  },
  {
    id: 'dungeon',
    name: 'Dungeon Scroll',
    icon: '🕯️',
    description: 'Parchment by firelight',
    animatedBackground: 'dungeon',
    titleFont: F.medieval,
    bodyFont: F.medieval,
    background: '#0d0905',
    surface: 'rgba(22, 14, 5, 0.92)',
    text: '#f0e0c8',
    accent: '#c8781a',
    titleColor: '#ffae42',
    appOverlay: 'rgba(13, 9, 5, 0.15)',
    surfaceTitleBar: '#070402',
    border: '#8b5a2b',
    textMuted: '#c8a878',
    accentDim: '#8b4513',
    accentGlow: 'rgba(200, 120, 26, 0.5)',
    titleGlow: '0 0 4px rgba(200, 120, 26, 0.7)',
    danger: '#dc2626',
    notePalette: ['#e8d8c0', '#e0ccb0', '#d8c4a8', '#ecdcc4'],
    noteText: '#f0e0c8',
  },
  {
    id: 'spacehud',
    name: 'Space HUD',
    icon: '🛸',
    description: 'Cockpit overlay, cyan neon',
    animatedBackground: 'spacehud',
    titleFont: F.courier,
    bodyFont: F.courier,
    background: '#030308',
    surface: 'rgba(8, 18, 35, 0.94)',
    text: '#eaf8ff',
    accent: '#00d4ff',
    titleColor: '#7df9ff',
    appOverlay: 'rgba(3, 3, 8, 0.55)',
    surfaceTitleBar: '#020314',
    border: '#00d4ff',
    textMuted: '#7ec8e3',
    accentDim: '#0891b2',
    accentGlow: 'rgba(0, 212, 255, 0.6)',
    titleGlow: '0 0 4px rgba(0, 212, 255, 0.8)',
    danger: '#ff5555',
    notePalette: ['#00d4ff', '#7b68ee', '#a8e8ff'],
    noteText: '#eaf8ff',
  },
  {
    id: 'vhs',
    name: 'VHS / CRT',
    icon: '📼',
    description: 'Warm tube TV with scanlines',
    animatedBackground: 'vhs',
    titleFont: F.vt323,
    bodyFont: F.vt323,
    background: '#0a0a12',
    surface: 'rgba(34, 22, 38, 0.94)',
    text: '#ffe1e1',
    accent: '#ff6b6b',
    titleColor: '#4ecdc4',
    appOverlay: 'rgba(10, 5, 12, 0.5)',
    surfaceTitleBar: '#150b18',
    border: '#ff6b6b',
    textMuted: '#ffb3b3',
    accentDim: '#c44569',
    accentGlow: 'rgba(255, 107, 107, 0.5)',
    titleGlow: '0 0 4px rgba(255, 107, 107, 0.7)',
    danger: '#ff4444',
    notePalette: ['#ff6b6b', '#4ecdc4', '#ffe66d', '#a78bfa'],
    noteText: '#ffe1e1',
  },
  {
    id: 'corporate',
    name: 'Corporate',
    icon: '💼',
    description: 'Boardroom-approved sterility',
    animatedBackground: 'none',
    titleFont: F.arial,
    bodyFont: F.arial,
    background: 'linear-gradient(180deg, #f0f0f5 0%, #e5e5ec 100%)',
    surface: 'rgba(255, 255, 255, 0.94)',
    text: '#1f2937',
    accent: '#4472c4',
    titleColor: '#ffffff',
    surfaceTitleBar: '#1f3a6e',
    border: '#4472c4',
    textMuted: '#475569',
    accentDim: '#5b9bd5',
    accentGlow: 'rgba(68, 114, 196, 0.3)',
    danger: '#c0392b',
    notePalette: ['#dce6f1', '#e2dfd2', '#f0e8d6', '#d2e0e6'],
    noteText: '#1f2937',
  },
  {
    id: 'dadmode',
    name: 'Dad Mode',
    icon: '👔',
    description: 'Blue pen on yellow legal pad under desk lamp',
    animatedBackground: 'desklamp',
    titleFont: F.courier,
    bodyFont: F.courier,
    background: '#1a150f',
    surface: 'rgba(26, 21, 15, 0.4)',
    text: '#fdf6c2',
    accent: '#d4a843',
    titleColor: '#ffcf73',
    appOverlay: 'rgba(26, 21, 15, 0.25)',
    surfaceTitleBar: 'rgba(15, 10, 5, 0.85)',
    border: '#8b6914',
    textMuted: '#c8a878',
    accentDim: '#a88838',
    accentGlow: 'rgba(212, 168, 67, 0.6)',
    titleGlow: '0 0 6px rgba(255, 180, 80, 0.45)',
    danger: '#b91c1c',
    notePalette: ['#fff8b0', '#ffee80', '#ffe050'],
    noteText: '#0a2035',
    noteStyle: 'card',
    // A 1 px dark-blue rule between 6 and 5 px above each card's bottom edge.
    noteCardOverlay:
      'linear-gradient(to bottom, transparent calc(100% - 6px), rgba(10, 32, 53, 0.55) calc(100% - 6px), rgba(10, 32, 53, 0.55) calc(100% - 5px), transparent calc(100% - 5px))',
  },
];

export const DEFAULT_THEME_ID = 'default';

const byId = new Map(themes.map((theme) => [theme.id, theme]));

/** The theme with that id; null, absent and unknown ids give "default". */
export function themeById(id: string | null | undefined): Theme {
  return (id != null && byId.get(id)) || byId.get(DEFAULT_THEME_ID)!;
}

/** The custom properties a theme sets on the root, in the order they are set. */
export const THEME_CSS_VARIABLES = [
  '--th-bg',
  '--th-surface',
  '--th-surface-titlebar',
  '--th-border',
  '--th-text',
  '--th-text-muted',
  '--th-accent',
  '--th-accent-dim',
  '--th-accent-glow',
  '--th-danger',
  '--th-title-color',
  '--th-title-font',
  '--th-title-glow',
  '--th-body-font',
  '--th-app-overlay',
] as const;

export type ThemeCssVariable = (typeof THEME_CSS_VARIABLES)[number];

/** The variable/value pairs of a theme, in `THEME_CSS_VARIABLES` order. */
export function themeCssVariables(theme: Theme): Array<[ThemeCssVariable, string]> {
  return [
    ['--th-bg', theme.background],
    ['--th-surface', theme.surface],
    ['--th-surface-titlebar', theme.surfaceTitleBar],
    ['--th-border', theme.border],
    ['--th-text', theme.text],
    ['--th-text-muted', theme.textMuted],
    ['--th-accent', theme.accent],
    ['--th-accent-dim', theme.accentDim],
    ['--th-accent-glow', theme.accentGlow],
    ['--th-danger', theme.danger],
    ['--th-title-color', theme.titleColor],
    ['--th-title-font', theme.titleFont],
    ['--th-title-glow', theme.titleGlow ?? 'none'],
    ['--th-body-font', theme.bodyFont],
    ['--th-app-overlay', theme.appOverlay ?? 'transparent'],
  ];
}

/**
 * A six-digit colour with a two-digit hex alpha appended ("#39ff14" + "22").
 * Colours of any other form are returned unchanged.
 */
export function withAlpha(color: string, alphaHex: string): string {
  return /^#[0-9a-f]{6}$/i.test(color) ? color + alphaHex : color;
}

/** The palette colour of pouchel row `index`, or null for an empty palette. */
export function notePaletteColor(theme: Theme, index: number): string | null {
  const palette = theme.notePalette;
  if (palette.length === 0) return null;
  return palette[((index % palette.length) + palette.length) % palette.length];
}
