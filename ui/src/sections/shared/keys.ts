// Key tests shared by the sections' shortcuts.

/** A text field gets its keys as usual: text boxes, text areas, editable content. */
export function isTextField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  const tag = target.tagName;
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || target.isContentEditable;
}

type KeyLike = Pick<KeyboardEvent, 'key' | 'code' | 'ctrlKey' | 'shiftKey'>;

/** Ctrl+H (the Control key on every system). */
export const isFindToggleKey = (e: KeyLike) => e.ctrlKey && (e.key === 'h' || e.key === 'H' || e.code === 'KeyH');

/** Ctrl without Shift and "w", "d" or "D" (or the physical D key): close a tab. */
export const isCloseTabKey = (e: KeyLike) =>
  e.ctrlKey && !e.shiftKey && (e.key === 'w' || e.key === 'd' || e.key === 'D' || e.code === 'KeyD');

/** Ctrl+Shift+T: add a tab. */
export const isNewTabKey = (e: KeyLike) => e.ctrlKey && e.shiftKey && e.key === 'T';
