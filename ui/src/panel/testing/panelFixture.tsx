// Starts the real panel in a test against a stand-in native side that
// answers every command the panel uses, records the calls, and delivers
// native events the way the program does.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { vi } from 'vitest';
import { fakeNative, storeHandlers, type CommandHandler } from '../../capture/save/fakeNative';
import { PanelApp } from '../PanelApp';

export const NATIVE_DEFAULTS: Record<string, string> = {
  region_editor: 'Shift+F1',
  scroll_editor: 'Shift+F2',
  fullscreen_editor: 'Shift+F3',
  window_editor: 'Shift+F4',
  region_instant: 'Ctrl+F1',
  scroll_instant: 'Ctrl+F2',
  fullscreen_instant: 'Ctrl+F3',
  window_instant: 'Ctrl+F4',
  toggle_panel: 'Shift+Escape',
};

export const SHOTS = { id: 'p1', name: 'Shots', path: '/home/me/shots' };

/** A 1920 × 1080 screen at pixel ratio 1 with a 40 px bar at the bottom. */
export function useScreen(): void {
  for (const [name, value] of Object.entries({ availLeft: 0, availTop: 0, availWidth: 1920, availHeight: 1040, height: 1080, width: 1920 })) {
    Object.defineProperty(window.screen, name, { value, configurable: true });
  }
}

export function panelNative(appData: unknown, overrides: Record<string, CommandHandler> = {}) {
  let nextId = 1;
  let innerSize = { width: 210, height: 1038 };
  const ok = () => null;
  return fakeNative({
    ...storeHandlers(appData),
    'plugin:store|set': ok,
    'plugin:store|save': ok,
    'plugin:event|listen': () => nextId++,
    'plugin:event|unlisten': ok,
    'plugin:window|set_position': ok,
    'plugin:window|set_size': (args) => {
      innerSize = { width: Number(args.width), height: Number(args.height) };
      return null;
    },
    'plugin:window|inner_size': () => innerSize,
    'plugin:window|show': ok,
    'plugin:window|unminimize': ok,
    'plugin:window|set_focus': ok,
    'plugin:window|start_dragging': ok,
    'plugin:autostart|is_enabled': () => false,
    'plugin:autostart|enable': ok,
    'plugin:autostart|disable': ok,
    'plugin:app|version': () => '0.11.19',
    get_work_area: () => [0, 0, 1920, 1040, 0],
    set_always_on_top: ok,
    set_capture_shortcuts_enabled: ok,
    set_capture_shortcut: (args) => args.shortcut,
    suspend_capture_shortcuts: ok,
    resume_capture_shortcuts: ok,
    reset_capture_shortcuts: () => ({ ...NATIVE_DEFAULTS }),
    is_cursor_in_window: () => true,
    copy_image_to_clipboard_b64: ok,
    save_image_unique: (args) => args.filename,
    restore_previous_window: ok,
    get_clipboard_image: () => null,
    save_image_to_folder: ok,
    save_text_to_folder: ok,
    ...overrides,
  });
}

export type PanelNative = ReturnType<typeof panelNative>;

/** Renders the panel and waits until its record is loaded and its three
 *  subscriptions are in place. */
export async function startPanel(appData: unknown, overrides: Record<string, CommandHandler> = {}) {
  useScreen();
  const native = panelNative(appData, overrides);
  const view = render(<PanelApp />);
  const loadingShown = screen.queryByText('Loading...') !== null;
  await screen.findByRole('button', { name: 'Settings' });
  await vi.waitFor(
    () => {
      if (native.named('plugin:event|listen').length < 3) throw new Error('not subscribed yet');
    },
    { timeout: 10_000 },
  );
  return { native, view, loadingShown };
}

/**
 * A check for a wait: presses the paste key (Ctrl+V) on the page until the
 * panel has asked for the clipboard image. Its key handler is put in place a
 * moment after the record has loaded, later still on a loaded machine.
 */
export function pasteUntilAsked(native: PanelNative): () => boolean {
  const asked = () => native.named('get_clipboard_image').length > 0;
  return () => {
    if (!asked()) fireEvent.keyDown(document.body, { key: 'v', ctrlKey: true });
    return asked();
  };
}

/** Delivers a native event as the program does. */
export function emit(event: string, payload: unknown): void {
  act(() => window.__ORVANTA__!.dispatch(event, payload));
}

export const panelRoot = () => document.querySelector('.panel') as HTMLElement;
export const toastText = () => document.querySelector('.toast')?.textContent ?? null;
