// Looks of the drop placeholder in the tab strips.
import type { CSSProperties } from 'react';
import { withAlpha } from '../../theme/themes';

/** The note tabs' placeholder (and the terminal's at the strip's end): a
 *  fixed green whatever the theme, with a right border in the accent at 40 %. */
export function greenPlaceholderStyle(accent: string): CSSProperties {
  return {
    background: 'rgba(57,255,20,0.07)',
    color: 'rgba(57,255,20,0.5)',
    boxShadow: 'inset 0 -2px 0 rgba(57,255,20,0.4)',
    borderRight: `1px solid ${withAlpha(accent, '66')}`,
    opacity: 0.7,
  };
}

/** The terminal's placeholder before a tab: drawn in the theme's accent. */
export function accentPlaceholderStyle(accent: string): CSSProperties {
  return {
    background: withAlpha(accent, '12'),
    color: accent,
    boxShadow: `inset 0 -2px 0 ${accent}`,
    opacity: 0.7,
  };
}
