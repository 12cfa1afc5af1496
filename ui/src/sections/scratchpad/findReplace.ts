// Find and replace over a note's text. The find text is plain text (its
// pattern characters taken literally) or a regular expression; either way it
// matches every occurrence, letters of either case. The replace text keeps the
// usual substitution sequences ($&, $1, $<name>, $`, $', $$) in both modes.

const PATTERN_CHARS = /[.*+?^${}()|[\]\\]/g;

/** The plain text with every pattern character preceded by a backslash. */
export const escapePlain = (text: string) => text.replace(PATTERN_CHARS, '\\$&');

export interface FindPattern {
  /** Null for an empty find text or one that does not compile. */
  pattern: RegExp | null;
  /** The find text does not compile as a pattern. */
  error: boolean;
}

export function buildPattern(find: string, regexMode: boolean): FindPattern {
  if (find === '') return { pattern: null, error: false };
  try {
    return { pattern: new RegExp(regexMode ? find : escapePlain(find), 'gi'), error: false };
  } catch {
    return { pattern: null, error: true };
  }
}

/** Matches of the pattern in the text, empty matches included. */
export function countMatches(text: string, pattern: RegExp | null): number {
  if (!pattern) return 0;
  return text.match(pattern)?.length ?? 0;
}

/** Every match replaced; null when there is no pattern (nothing to do). */
export function replaceAll(text: string, pattern: RegExp | null, replacement: string): string | null {
  if (!pattern) return null;
  return text.replace(pattern, replacement);
}
