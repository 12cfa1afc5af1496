// The native commands the copy and save flows call.
import { invoke } from '../../native/core';
import { save, type SaveOptions } from '../../native/dialog';
import { saveImage } from '../../native/commands';

export const copyImageToClipboard = (data: string) => invoke<null>('copy_image_to_clipboard_b64', { data });

/** Saves under a free name in the folder (the native side picks it). */
export const saveImageUnique = (folderPath: string, filename: string, base64Data: string) =>
  invoke<unknown>('save_image_unique', { folderPath, filename, base64Data });

/** Saves under exactly this name. */
export const saveImageToFolder = saveImage;

export const PNG_FILTER = { name: 'PNG Image', extensions: ['png'] };

export const showSaveDialog = (defaultPath: string) => {
  const options: SaveOptions = { defaultPath, filters: [PNG_FILTER] };
  return save(options);
};
