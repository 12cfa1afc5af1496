import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const calls: Array<{ command: string; args: unknown }> = [];
let refuse: (args: Record<string, unknown>) => string | null = () => null;

vi.mock('../native/core', () => ({
  invoke: (command: string, args: Record<string, unknown> = {}) => {
    calls.push({ command, args });
    const error = refuse(args);
    return error === null ? Promise.resolve(args.shortcut) : Promise.reject(error);
  },
}));

const { pushCaptureShortcuts, bindingsKey } = await import('./bindings');

const sent = () => calls.map((c) => c.args as { mode: string; shortcut: string });
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

const DEFAULTS = {
  region_editor: 'Shift+F1',
  scroll_editor: 'Shift+F2',
  fullscreen_editor: 'Shift+F3',
  window_editor: 'Shift+F4',
  region_instant: 'Ctrl+F1',
  scroll_instant: 'Ctrl+F2',
  fullscreen_instant: 'Ctrl+F3',
  window_instant: 'Ctrl+F4',
};

beforeEach(() => {
  calls.length = 0;
  refuse = () => null;
});
afterEach(() => vi.restoreAllMocks());

describe('pushCaptureShortcuts', () => {
  it('sends nine "set_capture_shortcut" calls in the fixed order', () => {
    pushCaptureShortcuts({ captureShortcuts: DEFAULTS, togglePanelShortcut: 'Alt+T' });
    expect(calls.every((c) => c.command === 'set_capture_shortcut')).toBe(true);
    expect(sent()).toEqual([
      { mode: 'region_editor', shortcut: 'Shift+F1' },
      { mode: 'scroll_editor', shortcut: 'Shift+F2' },
      { mode: 'fullscreen_editor', shortcut: 'Shift+F3' },
      { mode: 'window_editor', shortcut: 'Shift+F4' },
      { mode: 'region_instant', shortcut: 'Ctrl+F1' },
      { mode: 'scroll_instant', shortcut: 'Ctrl+F2' },
      { mode: 'fullscreen_instant', shortcut: 'Ctrl+F3' },
      { mode: 'window_instant', shortcut: 'Ctrl+F4' },
      { mode: 'toggle_panel', shortcut: 'Alt+T' },
    ]);
  });

  it('stored members in another order are still sent in the fixed order', () => {
    const reversed = Object.fromEntries(Object.entries(DEFAULTS).reverse());
    pushCaptureShortcuts({ captureShortcuts: reversed, togglePanelShortcut: 'Shift+Escape' });
    expect(sent().map((c) => c.mode)).toEqual([...Object.keys(DEFAULTS), 'toggle_panel']);
  });

  it('skips empty and missing values; a missing toggle sends "Shift+Escape"', () => {
    const { scroll_editor: _gone, ...rest } = DEFAULTS;
    pushCaptureShortcuts({
      captureShortcuts: { ...rest, window_instant: '' },
      togglePanelShortcut: undefined as unknown as string,
    });
    expect(sent().map((c) => c.mode)).not.toContain('scroll_editor');
    expect(sent().map((c) => c.mode)).not.toContain('window_instant');
    expect(sent().at(-1)).toEqual({ mode: 'toggle_panel', shortcut: 'Shift+Escape' });
    expect(sent()).toHaveLength(7);
  });

  it('a missing captureShortcuts and an empty toggle send nothing', () => {
    pushCaptureShortcuts({ captureShortcuts: undefined as unknown as Record<string, string>, togglePanelShortcut: '' });
    expect(sent()).toEqual([]);
  });

  it('a refusal writes only a console warning and the other calls still go out', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    refuse = (args) =>
      args.mode === 'region_editor' ? "shortcut 'Shift+F2' is already bound to 'scroll_editor'" : null;
    pushCaptureShortcuts({ captureShortcuts: { ...DEFAULTS, region_editor: 'Shift+F2' }, togglePanelShortcut: 'Shift+Escape' });
    await flush();
    expect(calls).toHaveLength(9);
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalledWith(
      'shortcut region_editor=Shift+F2 failed:',
      "shortcut 'Shift+F2' is already bound to 'scroll_editor'",
    );
  });
});

describe('bindingsKey', () => {
  it('changes with any of the nine values and with nothing else', () => {
    const base = { captureShortcuts: DEFAULTS, togglePanelShortcut: 'Shift+Escape' };
    expect(bindingsKey({ ...base, captureShortcuts: { ...DEFAULTS } })).toBe(bindingsKey(base));
    expect(bindingsKey({ ...base, captureShortcuts: { ...DEFAULTS, unrelated: 'x' } })).toBe(bindingsKey(base));
    expect(bindingsKey({ ...base, togglePanelShortcut: 'Alt+T' })).not.toBe(bindingsKey(base));
    expect(bindingsKey({ ...base, captureShortcuts: { ...DEFAULTS, window_instant: 'Ctrl+F9' } })).not.toBe(bindingsKey(base));
  });
});
