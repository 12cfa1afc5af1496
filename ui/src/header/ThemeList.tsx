// The theme rows of the settings, in table order; a click puts a theme in force.
import type { CSSProperties } from 'react';
import { useTheme, type Theme } from '../theme';

function swatchStyle(theme: Theme): CSSProperties {
  return {
    '--swatch-bg': theme.background,
    '--swatch-accent': theme.accent,
    '--swatch-note': theme.notePalette[0] ?? theme.accent,
  } as CSSProperties;
}

/** True for a near-white "#rrggbb" colour. */
export function isLightColor(color: string): boolean {
  const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(color);
  if (!m) return false;
  const [r, g, b] = m.slice(1).map((h) => parseInt(h, 16) / 255);
  return 0.2126 * r + 0.7152 * g + 0.0722 * b > 0.85;
}

export function ThemeList() {
  const { themeId, setThemeId, allThemes } = useTheme();
  return (
    <div className="theme-list" role="listbox" aria-label="Themes">
      {allThemes.map((theme) => {
        const current = theme.id === themeId;
        return (
          <button
            key={theme.id}
            type="button"
            role="option"
            aria-selected={current}
            className={`theme-row${current ? ' is-current' : ''}${isLightColor(theme.titleColor) ? ' has-light-title' : ''}`}
            data-theme-id={theme.id}
            title={theme.description}
            style={{ '--row-accent': theme.accent } as CSSProperties}
            onClick={() => setThemeId(theme.id)}
          >
            <span className="theme-swatch" style={swatchStyle(theme)} aria-hidden="true">
              <span className="theme-swatch__accent" />
              <span className="theme-swatch__note" />
            </span>
            <span className="theme-row__icon" aria-hidden="true">
              {theme.icon}
            </span>
            <span className="theme-row__name">{theme.name}</span>
            {current && <span className="theme-row__check">✓</span>}
          </button>
        );
      })}
    </div>
  );
}
