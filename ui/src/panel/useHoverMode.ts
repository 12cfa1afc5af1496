// Hover mode: collapse when the pointer has stayed outside the panel for a
// while, expand when it has rested on the strip. Polls the native side.
import { useEffect, useRef } from 'react';

export const HOVER_POLL_MS = 100;
export const HOVER_COLLAPSE_MS = 500;
export const HOVER_EXPAND_MS = 1000;

export interface HoverModeOptions {
  enabled: boolean;
  collapsed: boolean;
  /** "is_cursor_in_window": true when the pointer is over the panel window. */
  pointerInside: () => Promise<boolean>;
  /** Always-current reads, for timers that fire later. */
  isEnabled: () => boolean;
  isCollapsed: () => boolean;
  guardHeld: () => boolean;
  toggle: () => void;
}

/**
 * Starts a fresh poll loop whenever hover mode or the collapsed state
 * changes; the loop of the previous state is stopped with its timers, and
 * answers that arrive for it afterwards are ignored.
 */
export function useHoverMode(options: HoverModeOptions): void {
  const latest = useRef(options);
  latest.current = options;
  const { enabled, collapsed } = options;

  useEffect(() => {
    if (!enabled) return;
    let alive = true;
    let timer: ReturnType<typeof setTimeout> | null = null;
    let armed = false;
    const delay = collapsed ? HOVER_EXPAND_MS : HOVER_COLLAPSE_MS;
    // Expanded: the pointer must stay outside; collapsed: it must stay inside.
    const waitingFor = collapsed;

    const fire = () => {
      const o = latest.current;
      // The flag stays armed: a new timer needs the pointer back first.
      if (o.isEnabled() && o.isCollapsed() === collapsed && !o.guardHeld()) o.toggle();
    };

    const onAnswer = (inside: boolean) => {
      if (!alive) return;
      if (inside === waitingFor) {
        if (!armed) {
          armed = true;
          timer = setTimeout(fire, delay);
        }
      } else if (armed) {
        if (timer !== null) clearTimeout(timer);
        timer = null;
        armed = false;
      }
    };

    const poll = setInterval(() => {
      latest.current.pointerInside().then(onAnswer, () => {});
    }, HOVER_POLL_MS);

    return () => {
      alive = false;
      clearInterval(poll);
      if (timer !== null) clearTimeout(timer);
    };
  }, [enabled, collapsed]);
}
