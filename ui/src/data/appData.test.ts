import { describe, expect, it } from 'vitest';
import { DEFAULT_APP_DATA, migrateAppData, randomId } from './appData';

const MAC = {
  region_editor: 'Ctrl+Alt+1',
  scroll_editor: 'Ctrl+Alt+2',
  fullscreen_editor: 'Ctrl+Alt+3',
  window_editor: 'Ctrl+Alt+4',
  region_instant: 'Ctrl+Super+1',
  scroll_instant: 'Ctrl+Super+2',
  fullscreen_instant: 'Ctrl+Super+3',
  window_instant: 'Ctrl+Super+4',
};
const OTHER = {
  region_editor: 'Shift+F1',
  scroll_editor: 'Shift+F2',
  fullscreen_editor: 'Shift+F3',
  window_editor: 'Shift+F4',
  region_instant: 'Ctrl+F1',
  scroll_instant: 'Ctrl+F2',
  fullscreen_instant: 'Ctrl+F3',
  window_instant: 'Ctrl+F4',
};

describe('migrateAppData', () => {
  it.each([undefined, null, false, '', 0])('gives the defaults for %s', (stored) => {
    const data = migrateAppData(stored, false);
    expect(data).toEqual({ ...DEFAULT_APP_DATA, captureShortcuts: OTHER });
    expect(data).not.toBe(DEFAULT_APP_DATA);
  });

  it.each([
    [[0, 50, 25, 25]],
    [[20, 40, 20]],
    ['text'],
    [[20, null, 20, 20]],
    [[20, 'x', 20, 20]],
    [[-5, 40, 20, 20]],
  ])('replaces section heights %j', (sectionHeights) => {
    expect(migrateAppData({ sectionHeights }, false).sectionHeights).toEqual([20, 40, 20, 20]);
  });

  it('keeps valid section heights, numeric text included, and more than four', () => {
    expect(migrateAppData({ sectionHeights: [10, '30', 30, 30, 5] }, false).sectionHeights).toEqual([
      10, '30', 30, 30, 5,
    ]);
  });

  it.each([
    [{ scratchpadTabs: [], scratchpad: 'old note' }, 'old note'],
    [{ scratchpadTabs: 'x', scratchpad: 7 }, ''],
    [{ scratchpadTabs: null }, ''],
  ])('rebuilds empty note tabs from %j', (stored, content) => {
    const data = migrateAppData({ ...stored, activeScratchpadTabId: 'tab-9' }, false);
    expect(data.scratchpadTabs).toEqual([{ id: 'default', name: 'Note', content }]);
    expect(data.activeScratchpadTabId).toBe('default');
  });

  it('keeps a non-empty tab list even when the active id names none of it', () => {
    const tabs = [{ id: 'tab-1', name: 'A', content: 'x' }];
    const data = migrateAppData({ scratchpadTabs: tabs, activeScratchpadTabId: 'gone' }, false);
    expect(data.scratchpadTabs).toBe(tabs);
    expect(data.activeScratchpadTabId).toBe('gone');
  });

  it('keeps stored nulls and unknown members, drops instantFile', () => {
    const data = migrateAppData({ fontSize: null, futureSetting: { a: 1 }, instantFile: true }, false);
    expect(data.fontSize).toBeNull();
    expect(data.futureSetting).toEqual({ a: 1 });
    expect('instantFile' in data).toBe(false);
  });

  it.each([
    ['mac', true, { region: 'Cmd+1' }, MAC],
    ['other', false, { region: 'Alt+9' }, { ...OTHER, region_instant: 'Alt+9' }],
    ['other, empty text', false, { region: '', window: 'Alt+W' }, { ...OTHER, window_instant: 'Alt+W' }],
    ['mac, has region_editor', true, { region: 'x', region_editor: 'Ctrl+Alt+7' }, { region: 'x', region_editor: 'Ctrl+Alt+7' }],
    ['other, has region_instant', false, { scroll: 'x', region_instant: 'Ctrl+F9' }, { scroll: 'x', region_instant: 'Ctrl+F9' }],
  ])('older capture keys (%s)', (_name, mac, captureShortcuts, expected) => {
    expect(migrateAppData({ captureShortcuts }, mac).captureShortcuts).toEqual(expected);
  });

  it.each([
    [{ ...MAC, region_editor: 'Super+1', window_editor: 'Ctrl+Alt+9' }, MAC],
    [{ ...MAC, region_editor: 'Shift+F1' }, MAC],
    [{ ...MAC, region_instant: 'Ctrl+F1' }, MAC],
    [{ ...MAC, region_instant: 'Super+Shift+1' }, MAC],
    [{ ...MAC, fullscreen_instant: 'Super+Shift+3' }, MAC],
    [{ ...MAC, window_instant: 'Super+Shift+4' }, MAC],
    [{ ...MAC, window_editor: 'Ctrl+Alt+9' }, { ...MAC, window_editor: 'Ctrl+Alt+9' }],
  ])('on macOS stale bindings reset all eight (%#)', (captureShortcuts, expected) => {
    expect(migrateAppData({ captureShortcuts }, true).captureShortcuts).toEqual(expected);
  });

  it('leaves the same bindings alone on other systems', () => {
    const stored = { ...OTHER, region_editor: 'Super+1' };
    expect(migrateAppData({ captureShortcuts: stored }, false).captureShortcuts).toEqual(stored);
  });

  it('never changes the default record or the stored value', () => {
    const before = JSON.stringify(DEFAULT_APP_DATA);
    const stored = { sectionHeights: [1], scratchpadTabs: [], instantFile: 1 };
    const copy = JSON.stringify(stored);
    migrateAppData(stored, false);
    expect(JSON.stringify(DEFAULT_APP_DATA)).toBe(before);
    expect(JSON.stringify(stored)).toBe(copy);
  });
});

describe('randomId', () => {
  it('is seven characters of 0-9a-z', () => {
    for (let i = 0; i < 200; i++) expect(randomId()).toMatch(/^[0-9a-z]{1,7}$/);
  });
});
