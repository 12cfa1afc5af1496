// Puts the theme in force on the page: CSS variables and "data-theme" on the
// root element, and the record in `ThemeContext` for the views it wraps.
import { useLayoutEffect, useMemo, type ReactNode } from 'react';
import { ThemeContext, type ThemeContextValue } from './ThemeContext';
import { DEFAULT_THEME_ID, THEME_CSS_VARIABLES, themeById, themeCssVariables, themes, type Theme } from './themes';
import './themes.css';

export const THEME_ATTRIBUTE = 'data-theme';

/** Sets the theme's variables, in order, and its id as "data-theme" on `root`. */
export function applyThemeToRoot(theme: Theme, root: HTMLElement = document.documentElement): void {
  for (const [name, value] of themeCssVariables(theme)) {
    root.style.setProperty(name, value);
  }
  root.setAttribute(THEME_ATTRIBUTE, theme.id);
}

/** Takes the theme off `root`, so the style sheet's defaults apply again. */
export function clearThemeFromRoot(root: HTMLElement = document.documentElement): void {
  for (const name of THEME_CSS_VARIABLES) {
    root.style.removeProperty(name);
  }
  root.removeAttribute(THEME_ATTRIBUTE);
}

interface ThemeProviderProps {
  /** The stored `themeId`; null or absent means "default". */
  themeId: string | null | undefined;
  /** Called with the id the user picks; the panel stores it. */
  onThemeChange: (id: string) => void;
  children?: ReactNode;
}

export function ThemeProvider({ themeId, onThemeChange, children }: ThemeProviderProps) {
  const id = themeId ?? DEFAULT_THEME_ID;
  const theme = themeById(id);

  // Layout effects run before the browser paints, so the variables, the
  // attribute and the views reading the context change in the same frame.
  useLayoutEffect(() => {
    applyThemeToRoot(theme);
  }, [theme]);

  // When the provider goes away the page falls back to the defaults.
  useLayoutEffect(() => () => clearThemeFromRoot(), []);

  const value = useMemo<ThemeContextValue>(
    () => ({ theme, themeId: id, setThemeId: onThemeChange, allThemes: themes }),
    [theme, id, onThemeChange],
  );
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}
