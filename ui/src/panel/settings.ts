// The record's settings as the panel reads them: each missing or null value
// falls back to its default (the text size to 13, not the stored default 15).
import type { AppData, NoteTab, Pouchel } from '../data/appData';
import { DEFAULT_TOGGLE_PANEL_SHORTCUT } from '../flows/bindings';
import type { PanelSide } from './geometry';

export const FALLBACK_FONT_SIZE = 13;
export const FALLBACK_FOLDER_ICON = '📁';

export interface PanelSettings {
  fontSize: number;
  showTasks: boolean;
  showPouchels: boolean;
  showScratchpad: boolean;
  showTerminal: boolean;
  alwaysOnTop: boolean;
  hoverMode: boolean;
  panelSide: PanelSide;
  folderIcon: string;
  terminalIcon: string;
  themeId: string;
  captureEnabled: boolean;
  captureShortcuts: Record<string, string>;
  togglePanelShortcut: string;
}

const or = <T>(value: T | null | undefined, fallback: T): T => (value ?? fallback);

export function panelSettings(record: AppData): PanelSettings {
  return {
    fontSize: or(record.fontSize, FALLBACK_FONT_SIZE),
    showTasks: or(record.showTasks, true),
    showPouchels: or(record.showPouchels, true),
    showScratchpad: or(record.showScratchpad, true),
    showTerminal: or(record.showTerminal, false),
    alwaysOnTop: or(record.alwaysOnTop, false),
    hoverMode: or(record.hoverMode, false),
    panelSide: panelSideOf(record),
    folderIcon: or(record.folderIcon, FALLBACK_FOLDER_ICON),
    terminalIcon: or(record.terminalIcon, FALLBACK_FOLDER_ICON),
    themeId: or(record.themeId, 'default'),
    captureEnabled: or(record.captureEnabled, true),
    captureShortcuts: or(record.captureShortcuts, {}),
    togglePanelShortcut: or(record.togglePanelShortcut, DEFAULT_TOGGLE_PANEL_SHORTCUT),
  };
}

export function panelSideOf(record: Pick<AppData, 'panelSide'>): PanelSide {
  return record.panelSide === 'left' ? 'left' : 'right';
}

/** The note tabs, or one empty "Note 1" when the record has none. */
export function noteTabs(record: AppData): NoteTab[] {
  const tabs = record.scratchpadTabs;
  return Array.isArray(tabs) && tabs.length > 0 ? tabs : [{ id: 'default', name: 'Note 1', content: '' }];
}

export function activeNoteTabId(record: AppData): string {
  return record.activeScratchpadTabId || 'default';
}

/** The pouchel whose id is `activePouchelId`, or null. */
export function activePouchel(record: AppData): Pouchel | null {
  if (!Array.isArray(record.pouchels) || record.activePouchelId == null) return null;
  return record.pouchels.find((p) => p.id === record.activePouchelId) ?? null;
}
