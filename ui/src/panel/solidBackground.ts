// A plain colour for the theme's page background, for text drawn "in the
// background colour": gradients give their first colour stop.
export function solidBackground(background: string): string {
  if (!background.includes('gradient(')) return background;
  const stop = background.match(/#[0-9a-f]{3,8}\b|rgba?\([^)]*\)/i);
  return stop ? stop[0] : '#0f0f11';
}
