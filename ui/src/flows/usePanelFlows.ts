// The panel's end of captures and saves: pushes the bindings and the enabled
// switch to the native side, reports capture errors, runs the instant-file
// flow, the paste of clipboard images and the save of notes.
import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import { isMacPlatform, type AppData, type Pouchel } from '../data/appData';
import { readClipboardImage, saveImage, saveText } from '../native/commands';
import { invoke, listen, type NativeEvent, type UnlistenFn } from '../native/core';
import { currentWindow } from '../native/window';
import { activeNoteTabId, activePouchel, noteTabs } from '../panel/settings';
import { bindingsKey, pushCaptureShortcuts } from './bindings';
import { errorText } from './errorText';
import type { FileDialogMode } from './FileNameDialog';
import { instantFileName } from './saveNames';
import { useStatusStrip } from './useStatusStrip';
import { TOAST_MS, useToast } from './useToast';

/** Pause after the instant dialog closed before the focus is handed back. */
export const RESTORE_DELAY_MS = 80;

export interface InstantFilePayload {
  mode: string;
  pngBase64: string;
}

export interface PendingInstantFile {
  mode: string;
  pngBase64: string;
  pouchel: Pouchel;
  wasCollapsed: boolean;
  /** Changes with every event, so the next dialog starts afresh. */
  serial: number;
}

export interface FileDialogState {
  mode: FileDialogMode;
  image: string | null;
  text: string | null;
  extension: string;
  /** Changes with every request, so a replaced dialog starts afresh. */
  serial: number;
}

export interface PanelFlowsOptions {
  data: AppData;
  loaded: boolean;
  /** The newest record, for handlers that outlive one drawing. */
  record: RefObject<AppData>;
  isCollapsed: () => boolean;
  /** The panel's collapse/expand operation. */
  toggle: () => Promise<void>;
  /** Whether a toggle now would be ignored (one just ran). */
  guardHeld?: () => boolean;
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function isTextField(element: Element | null): boolean {
  if (element instanceof HTMLTextAreaElement) return true;
  if (element instanceof HTMLInputElement) {
    return ['text', 'search', 'url', 'tel', 'email', 'password', 'number', ''].includes(element.type);
  }
  return element instanceof HTMLElement && element.isContentEditable;
}

/** Subscribes at mount and unsubscribes at removal, once the subscription has answered. */
function useSubscription(subscribe: () => Promise<UnlistenFn>): void {
  const start = useRef(subscribe);
  useEffect(() => {
    const pending = start.current();
    pending.catch(() => {});
    return () => {
      pending.then((stop) => stop(), () => {});
    };
  }, []);
}

export function usePanelFlows({ data, loaded, record, isCollapsed, toggle, guardHeld }: PanelFlowsOptions) {
  const toast = useToast();
  const strip = useStatusStrip();
  // Instant captures waiting for a name, oldest first: a capture that comes
  // while a dialog is open waits for its own, so no shot is lost.
  const [queue, setQueue] = useState<readonly PendingInstantFile[]>([]);
  const queueRef = useRef(queue);
  const setQueueNow = (next: readonly PendingInstantFile[]) => {
    queueRef.current = next;
    setQueue(next);
  };
  const pending = queue[0] ?? null;
  const pendingRef = useRef(pending);
  pendingRef.current = pending;
  const [fileDialog, setFileDialog] = useState<FileDialogState | null>(null);
  const fileDialogRef = useRef(fileDialog);
  fileDialogRef.current = fileDialog;
  const busy = useRef({ instant: false, file: false });
  const serial = useRef(0);
  const live = useRef({ isCollapsed, toggle, guardHeld, showToast: toast.show });
  live.current = { isCollapsed, toggle, guardHeld, showToast: toast.show };

  // The bindings go out once the record is loaded and whenever one changes.
  const bindings = bindingsKey(data);
  useEffect(() => {
    if (loaded) pushCaptureShortcuts(record.current);
  }, [loaded, bindings, record]);

  const captureEnabled = Boolean(data.captureEnabled ?? true);
  useEffect(() => {
    invoke('set_capture_shortcuts_enabled', { enabled: captureEnabled }).catch(() => {});
  }, [captureEnabled]);

  useSubscription(() =>
    listen<string>('capture-error', (event) => {
      live.current.showToast(`Capture failed: ${event.payload}`, TOAST_MS.captureFailed, 'error');
    }),
  );

  useSubscription(() =>
    currentWindow.listen<InstantFilePayload>('instant-file-capture', (event: NativeEvent<InstantFilePayload>) => {
      void receiveInstantFile(event.payload);
    }),
  );

  async function receiveInstantFile({ mode, pngBase64 }: InstantFilePayload) {
    try {
      await invoke('copy_image_to_clipboard_b64', { data: pngBase64 });
    } catch (error) {
      console.error('clipboard copy failed:', error);
    }
    const pouchel = activePouchel(record.current);
    if (!pouchel) {
      live.current.showToast('Copied to clipboard — no active pouchel to save to', TOAST_MS.copiedNoPouchel);
      // Nothing to ask: the image is done with (the native side brought the
      // panel forward for it).
      if (queueRef.current.length === 0) invoke('restore_previous_window').catch(() => {});
      return;
    }
    const wasCollapsed = live.current.isCollapsed();
    if (wasCollapsed) await live.current.toggle();
    try {
      await currentWindow.unminimize();
      await currentWindow.show();
      await currentWindow.setFocus();
    } catch (error) {
      console.error('failed to foreground window:', error);
    }
    serial.current += 1;
    // One waiting before it came while the panel was collapsed: the panel
    // collapses again after the last dialog.
    const collapseAfter = wasCollapsed || (queueRef.current.at(-1)?.wasCollapsed ?? false);
    setQueueNow([...queueRef.current, { mode, pngBase64, pouchel, wasCollapsed: collapseAfter, serial: serial.current }]);
  }

  /** Closes the instant dialog; after the last one waiting, collapses again if
   *  the panel was collapsed and hands the focus back. */
  const finishInstant = useCallback(async (file: PendingInstantFile) => {
    const rest = queueRef.current.filter((f) => f !== file);
    setQueueNow(rest);
    if (rest.length > 0) return;
    // Only collapse what is expanded: an expand refused by the guard left it
    // collapsed. A dialog answered right after it opened waits for the guard
    // of that expand, so the collapse is not dropped.
    if (file.wasCollapsed && !live.current.isCollapsed()) {
      for (let i = 0; i < 20 && live.current.guardHeld?.(); i++) await sleep(25);
      await live.current.toggle();
    }
    await sleep(RESTORE_DELAY_MS);
    invoke('restore_previous_window').catch(() => {});
  }, []);

  const saveInstant = useCallback(
    async (typed: string, defaultName: string) => {
      const file = pendingRef.current;
      if (!file || busy.current.instant) return;
      busy.current.instant = true;
      try {
        const answer = await invoke<string>('save_image_unique', {
          folderPath: file.pouchel.path,
          filename: instantFileName(typed, defaultName),
          base64Data: file.pngBase64,
        });
        toast.show(`Saved ${answer} to ${file.pouchel.name}`, TOAST_MS.saved);
      } catch (error) {
        console.error('instant save failed:', error);
        toast.show(`Save failed: ${errorText(error)}`, TOAST_MS.saveFailed, 'error');
      } finally {
        busy.current.instant = false;
      }
      await finishInstant(file);
    },
    [toast.show, finishInstant],
  );

  const cancelInstant = useCallback(() => {
    const file = pendingRef.current;
    if (file && !busy.current.instant) void finishInstant(file);
  }, [finishInstant]);

  const openFileDialog = (mode: FileDialogMode, image: string | null, text: string | null, extension = 'txt') => {
    serial.current += 1;
    setFileDialog({ mode, image, text, extension, serial: serial.current });
  };
  const openRef = useRef(openFileDialog);
  openRef.current = openFileDialog;

  // The paste key: Ctrl+V (Command+V on macOS) outside text fields, with an
  // active pouchel, opens the naming dialog for a clipboard image.
  useEffect(() => {
    if (!loaded) return;
    const mac = isMacPlatform();
    const onKeyDown = (e: KeyboardEvent) => {
      if (e.key.toLowerCase() !== 'v' || !(e.ctrlKey || (mac && e.metaKey))) return;
      if (!activePouchel(record.current) || isTextField(document.activeElement)) return;
      readClipboardImage().then(
        (image) => {
          if (typeof image === 'string' && image !== '') openRef.current('image', image, null);
        },
        () => {},
      );
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [loaded, record]);

  const saveNote = useCallback(
    (extension: string) => {
      const current = record.current;
      const tabs = noteTabs(current);
      const note = tabs.find((t) => t.id === activeNoteTabId(current)) ?? tabs[0];
      const content = typeof note?.content === 'string' ? note.content : '';
      if (current.activePouchelId && content.trim() !== '') openRef.current('text', null, content, extension);
    },
    [record],
  );

  const confirmFileDialog = useCallback(
    async (typed: string) => {
      const name = typed.trim();
      const dialog = fileDialogRef.current;
      if (!name || !dialog || busy.current.file) return;
      const pouchel = activePouchel(record.current);
      if (!pouchel) return;
      busy.current.file = true;
      try {
        if (dialog.mode === 'image') {
          await saveImage(pouchel.path, name, dialog.image ?? '');
          strip.show(`Saved ${name}.png to ${pouchel.name}`);
        } else {
          await saveText(pouchel.path, name, dialog.text ?? '', dialog.extension);
          strip.show(`Saved ${name}.${dialog.extension} to ${pouchel.name}`);
        }
      } catch (error) {
        strip.show(`Error: ${errorText(error)}`, 'error');
      } finally {
        busy.current.file = false;
      }
      setFileDialog((current) => (current === dialog ? null : current));
    },
    [record, strip.show],
  );

  const cancelFileDialog = useCallback(() => setFileDialog(null), []);

  return {
    toast: toast.message,
    strip: strip.message,
    pending,
    saveInstant,
    cancelInstant,
    fileDialog,
    confirmFileDialog,
    cancelFileDialog,
    saveNote,
  };
}
