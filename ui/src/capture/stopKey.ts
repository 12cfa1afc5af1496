// The key that stops a running scroll capture, as the scroll texts show it:
// the symbol label the native side makes from the pressed shortcut ("⌃⌥2",
// "⇧F2"), or a platform default when none is known.
import { STORE_FILE, STORE_KEY, migrateAppData } from '../data/appData';
import { Store } from '../native/store';

export const MAC_STOP_LABEL = '⌃⌥2';
export const OTHER_STOP_LABEL = 'Ctrl+F2';

export const defaultStopLabel = (mac: boolean) => (mac ? MAC_STOP_LABEL : OTHER_STOP_LABEL);

const MODIFIER_SYMBOLS: ReadonlyArray<[readonly string[], string]> = [
  [['alt', 'option', 'altleft', 'altright'], '⌥'],
  [['cmd', 'win', 'meta', 'super', 'command', 'windows', 'metaleft', 'metaright'], '⌘'],
  [['shift', 'shiftleft', 'shiftright'], '⇧'],
  [['ctrl', 'control', 'controlleft', 'controlright', 'cmdorctrl', 'commandorcontrol'], '⌃'],
];

function tokenLabel(token: string): string {
  const trimmed = token.trim();
  const t = trimmed.toLowerCase();
  for (const [names, symbol] of MODIFIER_SYMBOLS) if (names.includes(t)) return symbol;
  if (t.startsWith('digit')) return t.slice('digit'.length).toUpperCase();
  if (t.startsWith('key')) return t.slice('key'.length).toUpperCase();
  if (/^f\d+$/.test(t)) return t.toUpperCase();
  const [first = '', ...rest] = Array.from(trimmed);
  return first.toUpperCase() + rest.join('');
}

/** The symbol label of a shortcut text, made the way the native side makes it for the banner. */
export function shortcutLabel(shortcut: string): string {
  return shortcut.split('+').map(tokenLabel).join('');
}

/** The label of the stored binding that starts a scroll capture of this style; null when unknown. */
export async function storedStopLabel(instant: boolean): Promise<string | null> {
  try {
    const store = await Store.load(STORE_FILE, { autoSave: false, defaults: {} });
    const data = migrateAppData(await store.get(STORE_KEY));
    const binding = data.captureShortcuts[instant ? 'scroll_instant' : 'scroll_editor'];
    return typeof binding === 'string' && binding.trim() !== '' ? shortcutLabel(binding) : null;
  } catch {
    return null;
  }
}
