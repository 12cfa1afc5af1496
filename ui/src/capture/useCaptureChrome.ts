// What the capture window's views take from the platform: the height of the
// macOS menu bar, and the key that stops a scroll capture.
import { useEffect, useState } from 'react';
import { isMacUserAgent } from '../panel/platform';
import { getVisibleFrame } from './captureCommands';
import { defaultStopLabel, storedStopLabel } from './stopKey';

/** CSS pixels of the menu bar from the visible frame's top; 0 elsewhere or without a frame. */
export function menuBarHeightOf(frame: readonly number[] | null | undefined, devicePixelRatio: number): number {
  if (!Array.isArray(frame) || frame.length < 2 || !Number.isFinite(frame[1])) return 0;
  return Math.round(frame[1] / (devicePixelRatio || 1));
}

export function useMenuBarHeight(): number {
  const [height, setHeight] = useState(0);
  useEffect(() => {
    if (!isMacUserAgent()) return;
    let live = true;
    getVisibleFrame().then(
      (frame) => live && setHeight(menuBarHeightOf(frame, window.devicePixelRatio)),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);
  return height;
}

/**
 * The stop key of the scroll capture being selected: the label of the stored
 * binding that started it (read again each time the selector opens), or the
 * platform's default until it is known.
 */
export function useScrollStopLabel(mode: string, instant: boolean, selecting: boolean): string {
  const fallback = defaultStopLabel(isMacUserAgent());
  const [label, setLabel] = useState(fallback);
  useEffect(() => {
    if (mode !== 'scroll' || !selecting) return;
    let live = true;
    storedStopLabel(instant).then((stored) => live && setLabel(stored ?? fallback));
    return () => {
      live = false;
    };
  }, [mode, instant, selecting, fallback]);
  return label;
}
