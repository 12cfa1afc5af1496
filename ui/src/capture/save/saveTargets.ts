// The pouchels the save dialog offers, read from the stored record.
import type { Pouchel } from '../../data/appData';
import { STORE_FILE, STORE_KEY } from '../../data/appData';
import { DEFAULT_FOLDER_ICON } from '../../folderIcons/folderIcons';
import { Store } from '../../native/store';

export interface SaveTargets {
  readonly pouchels: readonly Pouchel[];
  readonly activeId: string | null;
  readonly selectedId: string | null;
  readonly folderIcon: string;
}

export const NO_TARGETS: SaveTargets = { pouchels: [], activeId: null, selectedId: null, folderIcon: DEFAULT_FOLDER_ICON };

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** Members that cannot be saved into (no path text) are left out. */
const isPouchel = (v: unknown): v is Pouchel => isRecord(v) && typeof v.path === 'string';

/** The list, the active and selected pouchel and the default icon of a stored `appData` value. */
export function saveTargetsFrom(appData: unknown): SaveTargets {
  if (!isRecord(appData)) return NO_TARGETS;
  const pouchels = Array.isArray(appData.pouchels) ? appData.pouchels.filter(isPouchel) : [];
  const active = appData.activePouchelId;
  const activeId = typeof active === 'string' && active !== '' ? active : null;
  const selectedId = activeId ?? pouchels[0]?.id ?? null;
  const icon = appData.folderIcon;
  const folderIcon = typeof icon === 'string' && icon !== '' ? icon : DEFAULT_FOLDER_ICON;
  return { pouchels, activeId, selectedId, folderIcon };
}

/** Reads the store file each time; any failure gives no pouchels. Never writes. */
export async function loadSaveTargets(): Promise<SaveTargets> {
  try {
    const store = await Store.load(STORE_FILE, { autoSave: false, defaults: {} });
    return saveTargetsFrom(await store.get(STORE_KEY));
  } catch {
    return NO_TARGETS;
  }
}

/** A row's icon: its own, or the default when it has none or an empty one. */
export const pouchelIcon = (p: Pouchel, folderIcon: string) => (p.icon ? p.icon : folderIcon);
