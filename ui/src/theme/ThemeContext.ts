// The theme in force, handed to the views below `ThemeProvider`.
import { createContext, useContext } from 'react';
import { DEFAULT_THEME_ID, themeById, themes, type Theme } from './themes';

export interface ThemeContextValue {
  /** The theme in force. */
  theme: Theme;
  /** The id as the panel passed it, even one the table lacks. */
  themeId: string;
  /** The panel's change operation for `themeId`. */
  setThemeId: (id: string) => void;
  /** The whole theme table, in settings order. */
  allThemes: readonly Theme[];
}

/** What a view outside any provider sees: "default" and a setter that does nothing. */
export const DEFAULT_THEME_CONTEXT: ThemeContextValue = {
  theme: themeById(DEFAULT_THEME_ID),
  themeId: DEFAULT_THEME_ID,
  setThemeId: () => {},
  allThemes: themes,
};

export const ThemeContext = createContext<ThemeContextValue>(DEFAULT_THEME_CONTEXT);

export function useTheme(): ThemeContextValue {
  return useContext(ThemeContext);
}
