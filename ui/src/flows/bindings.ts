// Hands the user's nine bindings to the native side, which keeps them in
// memory only.
import { CAPTURE_BINDINGS, type AppData } from '../data/appData';
import { invoke } from '../native/core';

export type BindingName = (typeof CAPTURE_BINDINGS)[number] | 'toggle_panel';

/** The nine bindings in the order they are pushed. */
export const BINDING_ORDER: readonly BindingName[] = [...CAPTURE_BINDINGS, 'toggle_panel'];

export const DEFAULT_TOGGLE_PANEL_SHORTCUT = 'Shift+Escape';

/** The value of each binding in push order; capture bindings from
 *  `captureShortcuts` (an empty object when missing), the toggle from
 *  `togglePanelShortcut` ("Shift+Escape" when missing). */
export function bindingValues(record: Pick<AppData, 'captureShortcuts' | 'togglePanelShortcut'>): Array<[BindingName, unknown]> {
  const shortcuts: Record<string, unknown> = record.captureShortcuts ?? {};
  return BINDING_ORDER.map((mode) => [
    mode,
    mode === 'toggle_panel' ? (record.togglePanelShortcut ?? DEFAULT_TOGGLE_PANEL_SHORTCUT) : shortcuts[mode],
  ]);
}

/** A key that changes exactly when one of the nine values changes. */
export function bindingsKey(record: Pick<AppData, 'captureShortcuts' | 'togglePanelShortcut'>): string {
  return JSON.stringify(bindingValues(record).map(([, value]) => value ?? null));
}

/**
 * Sends every present, non-empty binding with "set_capture_shortcut", all in
 * order without waiting for the answers. A refusal is only logged: the
 * record keeps the value and the native side its previous binding.
 */
export function pushCaptureShortcuts(record: Pick<AppData, 'captureShortcuts' | 'togglePanelShortcut'>): void {
  for (const [mode, value] of bindingValues(record)) {
    if (typeof value !== 'string' || value === '') continue;
    invoke('set_capture_shortcut', { mode, shortcut: value }).catch((error: unknown) => {
      console.warn(`shortcut ${mode}=${value} failed:`, error);
    });
  }
}
