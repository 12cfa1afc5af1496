// The editor's save state: the pending snapshot, whether the dialog is open,
// its default name and whether a save into a pouchel is running.
import { useCallback, useRef, useState } from 'react';
import type { AnnotationList } from '../annotation/history';
import { browseAndSave, copyAnnotatedImage, openSaveDialog, saveToPouchel, type EditorCanvases, type StatusReport } from './flows';

export interface SaveFlow {
  readonly dialogOpen: boolean;
  readonly defaultFilename: string;
  readonly saving: boolean;
  copy(): void;
  open(): void;
  confirm(folderPath: string, filename: string): void;
  browse(folderPath: string | null): void;
  cancel(): void;
}

export function useSaveFlow(
  canvases: () => EditorCanvases,
  list: AnnotationList,
  report: StatusReport,
  onClose: () => void,
): SaveFlow {
  const [dialogOpen, setDialogOpen] = useState(false);
  const [defaultFilename, setDefaultFilename] = useState('');
  const [saving, setSaving] = useState(false);
  const pending = useRef<HTMLCanvasElement | null>(null);

  const saved = useCallback(() => {
    setDialogOpen(false);
    pending.current = null;
    onClose();
  }, [onClose]);

  const copy = useCallback(() => void copyAnnotatedImage(canvases(), list, report), [canvases, list, report]);

  const open = useCallback(() => {
    const opened = openSaveDialog(canvases(), list, report);
    if (!opened) return;
    pending.current = opened.pending;
    setDefaultFilename(opened.defaultFilename);
    setDialogOpen(true);
  }, [canvases, list, report]);

  const confirm = useCallback(
    (folderPath: string, filename: string) =>
      void saveToPouchel(pending.current, folderPath, filename, { setSaving, saved, report }),
    [saved, report],
  );

  const browse = useCallback(
    (folderPath: string | null) =>
      void browseAndSave(pending.current, folderPath, { closeDialog: () => setDialogOpen(false), saved, report }),
    [saved, report],
  );

  const cancel = useCallback(() => setDialogOpen(false), []);

  return { dialogOpen, defaultFilename, saving, copy, open, confirm, browse, cancel };
}
