// The canvas scene of the theme in force, behind the panel's content; nothing
// for themes without one. A change of scene removes the old canvas (its frame
// loop and listener stop) and starts the new one afresh.
import type { ComponentType } from 'react';
import type { SceneProps } from './scenes/SceneCanvas';
import { useTheme } from './ThemeContext';
import { DeskLampScene } from './scenes/DeskLampScene';
import { DungeonEmbers } from './scenes/DungeonEmbers';
import { MatrixRain } from './scenes/MatrixRain';
import { SpaceHudScene } from './scenes/SpaceHudScene';
import { VaporwaveScene } from './scenes/VaporwaveScene';
import { VhsOverlay } from './scenes/VhsOverlay';

export const SCENES: Readonly<Record<string, ComponentType<SceneProps>>> = {
  matrix: MatrixRain,
  vaporwave: VaporwaveScene,
  vhs: VhsOverlay,
  spacehud: SpaceHudScene,
  dungeon: DungeonEmbers,
  desklamp: DeskLampScene,
};

/** `paused`: the panel is collapsed, and nobody sees the scene. */
export function AnimatedBackground({ paused = false }: SceneProps) {
  const { theme } = useTheme();
  const name = theme.animatedBackground;
  const Scene = Object.hasOwn(SCENES, name) ? SCENES[name] : null;
  return Scene ? <Scene key={name} paused={paused} /> : null;
}
