// Signed updates and restarting the program.
import { invoke } from './core';

export interface Update {
  version: string;
  currentVersion: string;
  date?: string | null;
  body?: string | null;
}

/** The newer version the update server offers, or null. */
export const check = () => invoke<Update | null>('plugin:updater|check');
/** Downloads, verifies and installs the offered update. */
export const downloadAndInstall = () => invoke<null>('plugin:updater|download_and_install');
export const relaunch = () => invoke<null>('plugin:process|restart');
export const exit = (code = 0) => invoke<null>('plugin:process|exit', { code });
