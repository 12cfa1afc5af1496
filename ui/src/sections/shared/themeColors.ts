// Colours the sections draw from the theme record: the accent and danger
// colours at the alphas the sections use (two hex digits appended to the
// six-digit colours), handed to the style sheets as CSS variables.
import type { CSSProperties } from 'react';
import { withAlpha, type Theme } from '../../theme/themes';

const ACCENT_ALPHAS = ['0d', '12', '1a', '22', '26', '4d', '66', '80', '99', 'cc'] as const;
const DANGER_ALPHAS = ['0d', '26', '4d', 'b3', 'cc'] as const;

/** A plain colour for the page background: the theme's own, or the first
 *  colour of its gradient. */
export function solidBackground(theme: Theme): string {
  const bg = theme.background.trim();
  if (!bg.includes('gradient')) return bg;
  const first = bg.match(/#[0-9a-f]{3,8}\b|rgba?\([^)]*\)/i);
  return first ? first[0] : theme.surface;
}

/** "--ov-accent-1a" is the accent at alpha 0x1a, and so on. */
export function sectionColorVars(theme: Theme): CSSProperties {
  const vars: Record<string, string> = {
    '--ov-accent': theme.accent,
    '--ov-accent-glow': theme.accentGlow,
    '--ov-bg-solid': solidBackground(theme),
  };
  for (const a of ACCENT_ALPHAS) vars[`--ov-accent-${a}`] = withAlpha(theme.accent, a);
  for (const a of DANGER_ALPHAS) vars[`--ov-danger-${a}`] = withAlpha(theme.danger, a);
  return vars as CSSProperties;
}
