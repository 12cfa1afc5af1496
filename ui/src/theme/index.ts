// Themes: the theme table, the provider that applies one to the page, the
// context the views read, and the animated backgrounds.
export {
  themes,
  themeById,
  themeCssVariables,
  withAlpha,
  notePaletteColor,
  DEFAULT_THEME_ID,
  FONT_STACKS,
  THEME_CSS_VARIABLES,
  type Theme,
  type ThemeCssVariable,
  type AnimatedBackgroundName,
} from './themes';
export { ThemeContext, useTheme, DEFAULT_THEME_CONTEXT, type ThemeContextValue } from './ThemeContext';
export { ThemeProvider, applyThemeToRoot, clearThemeFromRoot, THEME_ATTRIBUTE } from './ThemeProvider';
export { AnimatedBackground, SCENES } from './AnimatedBackground';
export { MatrixRain } from './scenes/MatrixRain';
export { VaporwaveScene } from './scenes/VaporwaveScene';
export { VhsOverlay } from './scenes/VhsOverlay';
export { SpaceHudScene } from './scenes/SpaceHudScene';
export { DungeonEmbers } from './scenes/DungeonEmbers';
export { DeskLampScene } from './scenes/DeskLampScene';
