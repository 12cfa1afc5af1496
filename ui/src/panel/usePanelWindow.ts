// What the panel does to its window and page besides the toggle: docking,
// always-on-top, the root text size, Ctrl+H, the "toggle-panel" event and
// the update check.
import { useEffect, useRef } from 'react';
import type { AppData } from '../data/appData';
import { invoke } from '../native/core';
import { currentWindow } from '../native/window';
import { checkForUpdates } from '../update/checkForUpdates';
import { updateCheckDelay } from '../update/updateCheckDelay';
import { placePanel } from './placePanel';
import { FALLBACK_FONT_SIZE, panelSideOf } from './settings';

export interface PanelWindowOptions {
  data: AppData;
  update: (fields: Partial<AppData>) => void;
  toggle: () => Promise<void>;
}

export function usePanelWindow({ data, update, toggle }: PanelWindowOptions): void {
  const live = useRef({ data, update, toggle });
  live.current = { data, update, toggle };

  // Docking runs at start and on every change of the stored side, nothing else.
  const storedSide = data.panelSide;
  useEffect(() => {
    void placePanel(panelSideOf({ panelSide: storedSide }));
  }, [storedSide]);

  const alwaysOnTop = Boolean(data.alwaysOnTop ?? false);
  useEffect(() => {
    invoke('set_always_on_top', { enabled: alwaysOnTop }).catch(() => {});
  }, [alwaysOnTop]);

  const fontSize = data.fontSize ?? FALLBACK_FONT_SIZE;
  useEffect(() => {
    document.documentElement.style.fontSize = `${fontSize}px`;
  }, [fontSize]);

  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    let removed = false;
    void updateCheckDelay().then((ms) => {
      if (!removed) timer = setTimeout(() => void checkForUpdates(), ms);
    });
    return () => {
      removed = true;
      clearTimeout(timer);
    };
  }, []);

  // Ctrl+H (Control on macOS too) shows a hidden Scratchpad; the key goes on
  // to the Scratchpad's own find-and-replace when it is shown.
  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      if (!e.ctrlKey || !(e.key === 'h' || e.key === 'H' || e.code === 'KeyH')) return;
      if (live.current.data.showScratchpad === false) live.current.update({ showScratchpad: true });
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, []);

  useEffect(() => {
    const pending = currentWindow.listen<null>('toggle-panel', () => void live.current.toggle());
    pending.catch(() => {});
    return () => {
      pending.then((stop) => stop(), () => {});
    };
  }, []);
}
