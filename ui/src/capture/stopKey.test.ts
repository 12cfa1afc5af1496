import { afterEach, describe, expect, it, vi } from 'vitest';
import { native } from '../sections/testing/fakeNative';
import { shortcutLabel, storedStopLabel } from './stopKey';

vi.mock('../native/core', async () => (await import('../sections/testing/fakeNative')).coreModule);

afterEach(() => native.reset());

describe('shortcutLabel', () => {
  it.each([
    ['control+alt+Digit2', '⌃⌥2'],
    ['control+super+Digit1', '⌃⌘1'],
    ['shift+Escape', '⇧Escape'],
    ['F2', 'F2'],
    ['shift+KeyA', '⇧A'],
    ['super+ArrowUp', '⌘ArrowUp'],
    ['Ctrl+Alt+2', '⌃⌥2'],
    ['Shift+F2', '⇧F2'],
    ['Ctrl+F2', '⌃F2'],
    ['Ctrl+Super+space', '⌃⌘Space'],
    ['', ''],
  ])('%j → %j', (shortcut, label) => {
    expect(shortcutLabel(shortcut)).toBe(label);
  });
});

describe('storedStopLabel', () => {
  const stored = (appData: unknown) =>
    native.reset((command, args) => {
      if (command === 'plugin:store|load') return 3;
      if (command === 'plugin:store|get') return args.key === 'appData' && appData !== undefined ? [appData, true] : [null, false];
      return null;
    });

  it.each([
    ['the editor binding', { captureShortcuts: { scroll_editor: 'Alt+F9', scroll_instant: 'Ctrl+F2' } }, false, '⌥F9'],
    ['the instant binding', { captureShortcuts: { scroll_editor: 'Alt+F9', scroll_instant: 'Ctrl+Super+2' } }, true, '⌃⌘2'],
    ['the defaults without a stored record', undefined, false, '⇧F2'],
    ['an emptied binding', { captureShortcuts: { scroll_editor: '' } }, false, null],
  ])('%s', async (_name, appData, instant, label) => {
    stored(appData);
    expect(await storedStopLabel(instant)).toBe(label);
  });

  it('an unreadable store gives no label', async () => {
    native.reset(() => {
      throw 'store broken';
    });
    expect(await storedStopLabel(false)).toBeNull();
  });
});
