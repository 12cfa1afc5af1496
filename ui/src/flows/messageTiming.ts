// How long a message stays: the time set for its kind, and for an error at
// least the time it takes to read the whole text (a failure must not vanish
// before the user has read why).
const READ_BASE_MS = 1500;
const READ_PER_CHARACTER_MS = 60;
const READ_MOST_MS = 20_000;

export type MessageKind = 'success' | 'error';

export function readingTimeMs(text: string): number {
  return Math.min(READ_MOST_MS, READ_BASE_MS + READ_PER_CHARACTER_MS * Array.from(text).length);
}

/** `ms` for a success; for an error the longer of `ms` and the reading time. */
export function shownMs(text: string, ms: number, kind: MessageKind): number {
  return kind === 'error' ? Math.max(ms, readingTimeMs(text)) : ms;
}
