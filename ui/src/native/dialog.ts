// Native dialogs (the dialog plugin).
import { invoke } from './core';

export interface OpenOptions {
  title?: string;
  directory?: boolean;
  multiple?: boolean;
  defaultPath?: string;
  filters?: DialogFilter[];
}
export interface DialogFilter {
  name: string;
  extensions: string[];
}
export interface SaveOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}
export interface AskOptions {
  title?: string;
  kind?: 'info' | 'warning' | 'error';
  okLabel?: string;
  cancelLabel?: string;
}

/** A path, a list of paths (multiple), or null when cancelled. */
export const open = (options: OpenOptions = {}) =>
  invoke<string | string[] | null>('plugin:dialog|open', { options });
export const save = (options: SaveOptions = {}) =>
  invoke<string | null>('plugin:dialog|save', { options });
export const ask = (message: string, options: AskOptions = {}) =>
  invoke<boolean>('plugin:dialog|ask', { message, ...options });
