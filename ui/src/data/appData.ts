// The user's record: every task, pouchel, note and setting, stored as one
// JSON value under "appData" in the store file "orvanta.json".
import { Store } from '../native/store';

export interface TaskItem {
  id: string;
  text: string;
  done: boolean;
}

export interface Pouchel {
  id: string;
  name: string;
  path: string;
  /** Absent: the default folder icon; "": no icon; else an icon code. */
  icon?: string;
}

export interface NoteTab {
  id: string;
  name: string;
  content: string;
}

export type CaptureBinding =
  | 'region_editor'
  | 'scroll_editor'
  | 'fullscreen_editor'
  | 'window_editor'
  | 'region_instant'
  | 'scroll_instant'
  | 'fullscreen_instant'
  | 'window_instant';

export const CAPTURE_BINDINGS: readonly CaptureBinding[] = [
  'region_editor',
  'scroll_editor',
  'fullscreen_editor',
  'window_editor',
  'region_instant',
  'scroll_instant',
  'fullscreen_instant',
  'window_instant',
];

export interface AppData {
  tasks: TaskItem[];
  pouchels: Pouchel[];
  scratchpad: string;
  scratchpadTabs: NoteTab[];
  activeScratchpadTabId: string;
  activePouchelId: string | null;
  sectionHeights: number[];
  fontSize: number;
  showTasks: boolean;
  showPouchels: boolean;
  showScratchpad: boolean;
  showTerminal: boolean;
  alwaysOnTop: boolean;
  hoverMode: boolean;
  terminalIcon: string;
  themeId: string;
  captureEnabled: boolean;
  togglePanelShortcut: string;
  captureShortcuts: Record<string, string>;
  panelSide?: 'left' | 'right';
  folderIcon?: string;
  /** Members this version does not know stay and are written back. */
  [member: string]: unknown;
}

export const STORE_FILE = 'orvanta.json';
export const STORE_KEY = 'appData';
export const SAVE_DELAY_MS = 800;

/** macOS is told by the browser's platform text containing "Mac". */
export function isMacPlatform(platform: string = globalThis.navigator?.platform ?? ''): boolean {
  return /mac/i.test(platform);
}

const MAC_CAPTURE_SHORTCUTS: Record<CaptureBinding, string> = {
  region_editor: 'Ctrl+Alt+1',
  scroll_editor: 'Ctrl+Alt+2',
  fullscreen_editor: 'Ctrl+Alt+3',
  window_editor: 'Ctrl+Alt+4',
  region_instant: 'Ctrl+Super+1',
  scroll_instant: 'Ctrl+Super+2',
  fullscreen_instant: 'Ctrl+Super+3',
  window_instant: 'Ctrl+Super+4',
};

const OTHER_CAPTURE_SHORTCUTS: Record<CaptureBinding, string> = {
  region_editor: 'Shift+F1',
  scroll_editor: 'Shift+F2',
  fullscreen_editor: 'Shift+F3',
  window_editor: 'Shift+F4',
  region_instant: 'Ctrl+F1',
  scroll_instant: 'Ctrl+F2',
  fullscreen_instant: 'Ctrl+F3',
  window_instant: 'Ctrl+F4',
};

export function defaultCaptureShortcuts(mac = isMacPlatform()): Record<CaptureBinding, string> {
  return mac ? MAC_CAPTURE_SHORTCUTS : OTHER_CAPTURE_SHORTCUTS;
}

export const DEFAULT_CAPTURE_SHORTCUTS = defaultCaptureShortcuts();

export const DEFAULT_NOTE_TAB: NoteTab = { id: 'default', name: 'Note', content: '' };

export const DEFAULT_SECTION_HEIGHTS = [20, 40, 20, 20];

function makeDefaultAppData(mac: boolean): AppData {
  return {
    tasks: [],
    pouchels: [],
    scratchpad: '',
    scratchpadTabs: [DEFAULT_NOTE_TAB],
    activeScratchpadTabId: 'default',
    activePouchelId: null,
    sectionHeights: DEFAULT_SECTION_HEIGHTS,
    fontSize: 15,
    showTasks: true,
    showPouchels: true,
    showScratchpad: true,
    showTerminal: false,
    alwaysOnTop: false,
    hoverMode: false,
    terminalIcon: '📁',
    themeId: 'default',
    captureEnabled: true,
    togglePanelShortcut: 'Shift+Escape',
    captureShortcuts: defaultCaptureShortcuts(mac),
  };
}

/** The default record. Its lists and objects are shared by every copy and are
 *  never changed. */
export const DEFAULT_APP_DATA: Readonly<AppData> = makeDefaultAppData(isMacPlatform());

/** Seven characters of 0-9a-z; unique by chance only. */
export function randomId(): string {
  return Math.random().toString(36).substring(2, 9);
}

let storePromise: Promise<Store> | null = null;

/** Opens "orvanta.json" once per page and keeps the handle. */
export function openAppStore(): Promise<Store> {
  if (!storePromise) {
    const opening = Store.load(STORE_FILE, { autoSave: false, defaults: {} });
    storePromise = opening;
    // A failed open is not kept, so the next call tries again.
    opening.catch(() => {
      if (storePromise === opening) storePromise = null;
    });
  }
  return storePromise;
}

function sectionHeightsValid(value: unknown): boolean {
  if (!Array.isArray(value) || value.length < 4) return false;
  return value.every((h) => h !== null && !Number.isNaN(Number(h)) && Number(h) > 0);
}

/** Brings a stored value up to date with this version's record. Pure: the
 *  stored value is not changed. */
export function migrateAppData(stored: unknown, mac = isMacPlatform()): AppData {
  const defaults = mac === isMacPlatform() ? DEFAULT_APP_DATA : makeDefaultAppData(mac);
  if (!stored) return { ...defaults };
  const data: AppData = { ...defaults, ...(stored as object) };

  if (!sectionHeightsValid(data.sectionHeights)) {
    data.sectionHeights = DEFAULT_SECTION_HEIGHTS;
  }

  if (!Array.isArray(data.scratchpadTabs) || data.scratchpadTabs.length === 0) {
    const content = typeof data.scratchpad === 'string' ? data.scratchpad : '';
    data.scratchpadTabs = [{ id: 'default', name: 'Note', content }];
    data.activeScratchpadTabId = 'default';
  }

  const shortcuts = (data.captureShortcuts ?? {}) as Record<string, unknown>;
  const legacy = ['region', 'scroll', 'fullscreen', 'window'] as const;
  const hasLegacy = legacy.some((kind) => shortcuts[kind] != null);
  if (hasLegacy && shortcuts.region_instant === undefined && shortcuts.region_editor === undefined) {
    if (mac) {
      data.captureShortcuts = { ...MAC_CAPTURE_SHORTCUTS };
    } else {
      const migrated: Record<string, string> = {
        region_editor: 'Shift+F1',
        scroll_editor: 'Shift+F2',
        fullscreen_editor: 'Shift+F3',
        window_editor: 'Shift+F4',
      };
      for (const kind of legacy) {
        const old = shortcuts[kind];
        migrated[`${kind}_instant`] =
          typeof old === 'string' && old !== '' ? old : OTHER_CAPTURE_SHORTCUTS[`${kind}_instant`];
      }
      data.captureShortcuts = migrated;
    }
  }

  delete data.instantFile;

  if (mac && data.captureShortcuts) {
    const s = data.captureShortcuts;
    const stale =
      s.region_editor === 'Shift+F1' ||
      s.region_instant === 'Ctrl+F1' ||
      s.region_editor === 'Super+1' ||
      s.region_instant === 'Super+Shift+1' ||
      s.fullscreen_instant === 'Super+Shift+3' ||
      s.window_instant === 'Super+Shift+4';
    if (stale) data.captureShortcuts = { ...MAC_CAPTURE_SHORTCUTS };
  }

  return data;
}

/** The stored record brought up to date; the defaults when there is none or
 *  anything fails. Writes nothing. */
export async function loadAppData(mac = isMacPlatform()): Promise<AppData> {
  try {
    const store = await openAppStore();
    const stored = await store.get<unknown>(STORE_KEY);
    return migrateAppData(stored, mac);
  } catch {
    return migrateAppData(null, mac);
  }
}

export async function saveAppData(data: AppData): Promise<void> {
  try {
    const store = await openAppStore();
    await store.set(STORE_KEY, data);
    await store.save();
  } catch (error) {
    console.error('Failed to save:', error);
  }
}
