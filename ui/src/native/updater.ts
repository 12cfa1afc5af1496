// Signed updates and restarting the program.
import { invoke } from './core';

export interface Update {
  /** Names the offered update in later calls. */
  rid: number;
  version: string;
  currentVersion: string;
  date?: string | null;
  body?: string | null;
  rawJson?: unknown;
}

/** The newer version the update server offers, or null. */
export const check = () => invoke<Update | null>('plugin:updater|check');
/** Downloads, verifies and installs the offered update (the last one
 *  offered when no id is given). */
export const downloadAndInstall = (rid?: number) =>
  invoke<null>('plugin:updater|download_and_install', rid === undefined ? {} : { rid });
export const relaunch = () => invoke<null>('plugin:process|restart');
export const exit = (code = 0) => invoke<null>('plugin:process|exit', { code });
