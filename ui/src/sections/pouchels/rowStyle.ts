// How a pouchel row is drawn in the theme in force: the file-drag and active
// highlights, card rows filled with their palette colour, the thin palette
// border, and the missing-folder look. Later rules override earlier ones.
// Rows have a solid 1 px transparent border in the style sheet; the look sets
// only border widths and colours on top of it.
import type { CSSProperties } from 'react';
import { notePaletteColor, withAlpha, type Theme } from '../../theme/themes';

export interface RowFlags {
  active: boolean;
  missing: boolean;
  /** System files are dragged over this row. */
  fileDragOver: boolean;
}

export interface RowLook {
  row: CSSProperties;
  icon: CSSProperties;
  name: CSSProperties;
  path: CSSProperties;
  isCard: boolean;
}

export function pouchelRowLook(theme: Theme, index: number, flags: RowFlags): RowLook {
  const { accent, accentGlow: glow, danger } = theme;
  const { active, missing, fileDragOver } = flags;
  const palette = notePaletteColor(theme, index);
  const isCard = palette !== null && !missing && theme.noteStyle === 'card';
  const row: CSSProperties = {};
  const icon: CSSProperties = {};
  const name: CSSProperties = {};
  const path: CSSProperties = {};

  if (missing) {
    name.color = withAlpha(danger, 'cc');
    icon.filter = 'grayscale(1)';
    icon.opacity = 0.5;
  } else if (active) {
    icon.color = accent;
    name.color = accent;
  } else {
    icon.color = theme.textMuted;
  }

  if (fileDragOver && !missing) {
    row.backgroundColor = withAlpha(accent, '26');
    row.boxShadow = `0 0 0 2px ${withAlpha(accent, 'cc')}, 0 0 12px ${glow}`;
  } else if (active && !missing && !isCard) {
    if (!theme.outlineOnlyActive) row.backgroundColor = withAlpha(accent, '26');
    row.boxShadow = `0 0 0 1px ${withAlpha(accent, '99')}`;
  }

  if (isCard) {
    row.backgroundColor = palette;
    if (theme.noteCardOverlay) row.backgroundImage = theme.noteCardOverlay;
    row.color = theme.noteText;
    row.borderLeftWidth = 3;
    row.borderLeftColor = accent;
    row.paddingLeft = 5;
    icon.color = theme.noteText;
    name.color = theme.noteText;
    name.fontWeight = active ? 700 : 600;
    path.color = theme.noteText;
    path.opacity = 0.65;
    if (active) row.boxShadow = `0 0 0 2px ${accent}, 0 0 10px ${glow}`;
  } else if (palette !== null && !missing) {
    row.borderLeftWidth = 2;
    row.borderLeftColor = withAlpha(palette, '55');
  }

  if (missing) {
    row.opacity = 0.75;
    row.borderColor = withAlpha(danger, '4d');
    row.backgroundColor = withAlpha(danger, '0d');
  }

  return { row, icon, name, path, isCard };
}
