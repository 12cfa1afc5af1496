// The panel's collapsed state and its one toggle operation, with the side
// and the other values read when a toggle runs.
import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import type { AppData } from '../data/appData';
import { invoke } from '../native/core';
import { currentWindow } from '../native/window';
import { isMacUserAgent } from './platform';
import { readScreenArea } from './screenArea';
import { panelSideOf } from './settings';
import { createPanelToggle, type PanelToggle } from './toggle';

export function usePanelToggle(record: RefObject<AppData>) {
  const [collapsed, setCollapsedState] = useState(false);
  const [fading, setFading] = useState(false);
  const [guarding, setGuarding] = useState(false);
  const collapsedRef = useRef(false);
  const toggler = useRef<PanelToggle | null>(null);
  // The toggle's timers (its pauses, the guard's release): none outlives the panel.
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const timer of pending) clearTimeout(timer);
      pending.clear();
    };
  }, []);

  if (toggler.current === null) {
    const later = (callback: () => void, ms: number) => {
      const timer = setTimeout(() => {
        timers.current.delete(timer);
        callback();
      }, ms);
      timers.current.add(timer);
    };
    toggler.current = createPanelToggle({
      mac: isMacUserAgent(),
      window: currentWindow,
      invoke: (command) => invoke(command),
      side: () => panelSideOf(record.current),
      readScreen: () => readScreenArea(),
      isCollapsed: () => collapsedRef.current,
      setCollapsed: (value) => {
        collapsedRef.current = value;
        setCollapsedState(value);
      },
      setFading,
      onGuardChange: setGuarding,
      later,
      sleep: (ms) => new Promise<void>((resolve) => later(resolve, ms)),
    });
  }

  const toggle = useCallback(() => toggler.current!.toggle(), []);
  const guardHeld = useCallback(() => toggler.current!.guardHeld(), []);
  const isCollapsed = useCallback(() => collapsedRef.current, []);
  return { collapsed, fading, guarding, toggle, guardHeld, isCollapsed };
}
