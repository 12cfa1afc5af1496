// The output side of the editor: copying the flattened image to the
// clipboard, saving it into a pouchel and saving it anywhere through the
// system save dialog. The image is always flattened at its natural size.
import { flattenToPng } from '../annotation/flatten';
import type { AnnotationList } from '../annotation/history';
import { errorText } from '../../flows/errorText';
import { bytesToBase64, encodePng } from './encode';
import { defaultSavePath, screenshotFileName, splitChosenPath } from './names';
import { copyImageToClipboard, saveImageToFolder, saveImageUnique, showSaveDialog } from './saveCommands';

/** Shows a status in the editor's status line, with the reason of a failure;
 *  it goes back to "idle" once it has been read. */
export type StatusReport = (status: 'copied' | 'error', reason?: string) => void;

export interface EditorCanvases {
  readonly base: HTMLCanvasElement | null;
  readonly overlay: HTMLCanvasElement | null;
}

/** The flattened image, "missing" without both canvases, null when it cannot be drawn. */
function flatten(canvases: EditorCanvases, list: AnnotationList): HTMLCanvasElement | null | 'missing' {
  if (!canvases.base || !canvases.overlay) return 'missing';
  return flattenToPng<HTMLCanvasElement>(canvases.base, list);
}

async function encodeBase64(canvas: HTMLCanvasElement): Promise<string | null> {
  const bytes = await encodePng(canvas);
  return bytes ? bytesToBase64(bytes) : null;
}

export async function copyAnnotatedImage(
  canvases: EditorCanvases,
  list: AnnotationList,
  report: StatusReport,
): Promise<void> {
  const flat = flatten(canvases, list);
  if (flat === 'missing') return;
  const data = flat ? await encodeBase64(flat) : null;
  if (data === null) {
    report('error');
    return;
  }
  try {
    await copyImageToClipboard(data);
    report('copied');
  } catch (error) {
    console.error('Copy failed:', error);
    report('error', errorText(error));
  }
}

export interface PendingSave {
  /** The snapshot that is saved later, taken when the dialog opens. */
  readonly pending: HTMLCanvasElement;
  readonly defaultFilename: string;
}

/** The snapshot and default name the save dialog opens with; null when there is nothing to save. */
export function openSaveDialog(
  canvases: EditorCanvases,
  list: AnnotationList,
  report: StatusReport,
  now: number = Date.now(),
): PendingSave | null {
  const flat = flatten(canvases, list);
  if (flat === 'missing') return null;
  if (!flat) {
    report('error');
    return null;
  }
  return { pending: flat, defaultFilename: screenshotFileName(now) };
}

export interface PouchelSaveHooks {
  setSaving(saving: boolean): void;
  /** Closes the dialog, drops the pending image and closes the editor. */
  saved(): void;
  report: StatusReport;
}

export async function saveToPouchel(
  pending: HTMLCanvasElement | null,
  folderPath: string,
  filename: string,
  hooks: PouchelSaveHooks,
): Promise<void> {
  if (!pending) return;
  hooks.setSaving(true);
  const data = await encodeBase64(pending);
  if (data === null) {
    hooks.setSaving(false);
    return;
  }
  try {
    await saveImageUnique(folderPath, filename, data);
  } catch (error) {
    console.error('Save to pouchel failed:', error);
    hooks.setSaving(false);
    hooks.report('error', errorText(error));
    return;
  }
  hooks.setSaving(false);
  hooks.saved();
}

export interface BrowseSaveHooks {
  closeDialog(): void;
  /** Drops the pending image and closes the editor. */
  saved(): void;
  report: StatusReport;
}

export async function browseAndSave(
  pending: HTMLCanvasElement | null,
  folderPath: string | null,
  hooks: BrowseSaveHooks,
  now: number = Date.now(),
): Promise<void> {
  hooks.closeDialog();
  if (!pending) return;
  let chosen: string | null;
  try {
    chosen = await showSaveDialog(defaultSavePath(folderPath, screenshotFileName(now)));
  } catch (error) {
    console.error('Save dialog failed:', error);
    return;
  }
  if (!chosen) return;
  const data = await encodeBase64(pending);
  if (data === null) {
    hooks.report('error');
    return;
  }
  const { folder, filename } = splitChosenPath(chosen);
  try {
    await saveImageToFolder(folder, filename, data);
  } catch (error) {
    console.error('Save failed:', error);
    hooks.report('error', errorText(error));
    return;
  }
  hooks.saved();
}
