// One thin wrapper per native command the views share. Each passes the
// command's answer or failure straight on; only pickFolder swallows failures.
import { invoke } from './core';
import { open } from './dialog';

export const readClipboardImage = () => invoke<string | null>('get_clipboard_image');

export const saveImage = (folderPath: string, filename: string, base64Data: string) =>
  invoke<null>('save_image_to_folder', { folderPath, filename, base64Data });

export const saveText = (folderPath: string, filename: string, content: string, extension?: string) =>
  invoke<null>('save_text_to_folder', { folderPath, filename, content, extension });

export const openFolder = (path: string) => invoke<null>('open_in_explorer', { path });
export const createFolder = (path: string) => invoke<null>('create_folder_path', { path });
export const pathExists = (path: string) => invoke<boolean>('path_exists', { path });
export const isDirectory = (path: string) => invoke<boolean>('is_directory', { path });
export const copyIntoFolder = (source: string, destFolder: string) =>
  invoke<string>('copy_item_to_folder', { source, destFolder });
export const minimizeWindow = () => invoke<null>('minimize_window');
export const closeWindow = () => invoke<null>('close_window');

/** The folder the user picks, or null when cancelled or when the picker fails. */
export async function pickFolder(title = 'Select folder for pouchel'): Promise<string | null> {
  try {
    const chosen = await open({ directory: true, multiple: false, title });
    if (Array.isArray(chosen)) return chosen.length > 0 ? chosen[0] : null;
    return chosen ?? null;
  } catch {
    return null;
  }
}
