// The range of the panel's text size.
export const MIN_FONT_SIZE = 11;
export const MAX_FONT_SIZE = 21;
/** The size "Reset" sets. */
export const DEFAULT_FONT_SIZE = 15;
/** The bars of the Text Size row: 11, 12, ... 21. */
export const FONT_SIZE_STEPS: readonly number[] = Array.from(
  { length: MAX_FONT_SIZE - MIN_FONT_SIZE + 1 },
  (_, i) => MIN_FONT_SIZE + i,
);

export const smallerFontSize = (size: number) => Math.max(MIN_FONT_SIZE, size - 1);
export const largerFontSize = (size: number) => Math.min(MAX_FONT_SIZE, size + 1);
