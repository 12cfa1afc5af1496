// What the capture window's views take from the platform: the height of the
// macOS menu bar.
import { useEffect, useState } from 'react';
import { isMacUserAgent } from '../panel/platform';
import { getVisibleFrame } from './captureCommands';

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
