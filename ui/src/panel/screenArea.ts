// Reads the screen as the page sees it, at the moment of the call.
import type { ScreenArea } from './geometry';

interface ScreenLike {
  availLeft?: number;
  availTop?: number;
  availWidth: number;
  availHeight: number;
  height: number;
}

export function readScreenArea(win: Window = window): ScreenArea {
  const screen = win.screen as unknown as ScreenLike;
  return {
    dpr: win.devicePixelRatio || 1,
    left: screen.availLeft ?? 0,
    top: screen.availTop ?? 0,
    width: screen.availWidth,
    height: screen.availHeight,
    screenHeight: screen.height,
  };
}
