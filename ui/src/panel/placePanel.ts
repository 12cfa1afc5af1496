// Docks the panel window to its screen edge at the panel width and nearly the
// full height of the usable screen area.
import { invoke } from '../native/core';
import { currentWindow } from '../native/window';
import { dockRect, parseFrame, parseWorkArea, type PanelSide } from './geometry';
import { isMacUserAgent } from './platform';
import { readScreenArea } from './screenArea';

/** The visible frame on macOS, the work area elsewhere; null on failure. */
export async function askScreenFrame(mac: boolean): Promise<number[] | null> {
  try {
    return mac ? parseFrame(await invoke('get_visible_frame')) : parseWorkArea(await invoke('get_work_area'));
  } catch {
    return null;
  }
}

/** Sets position, then size, then shows the window; a failing step ends it silently. */
export async function placePanel(side: PanelSide, mac: boolean = isMacUserAgent()): Promise<void> {
  const answer = await askScreenFrame(mac);
  const rect = dockRect(mac, side, readScreenArea(), answer);
  try {
    await currentWindow.setPosition({ x: rect.x, y: rect.y });
    await currentWindow.setSize({ width: rect.width, height: rect.height });
    await currentWindow.show();
  } catch {
    // Docking is best effort; the window stays where the failing step left it.
  }
}
