// The header's paste hint: its key text and whether the user hid it.

export const HIDE_PASTE_HINT_KEY = 'ov_hide_paste_hint';

/** "⌘V" when the platform text holds "Mac" in any case, else "Ctrl+V". */
export function pasteKeyLabel(platform: string = globalThis.navigator?.platform ?? ''): string {
  return /mac/i.test(platform) ? '⌘V' : 'Ctrl+V';
}

/** "1" hides the hint; anything else, or storage that can't be read, shows it. */
export function readHintHidden(): boolean {
  try {
    return globalThis.localStorage?.getItem(HIDE_PASTE_HINT_KEY) === '1';
  } catch {
    return false;
  }
}

export function writeHintHidden(hidden: boolean) {
  try {
    globalThis.localStorage?.setItem(HIDE_PASTE_HINT_KEY, hidden ? '1' : '0');
  } catch {
    // The toggle then lasts only as long as the section.
  }
}
