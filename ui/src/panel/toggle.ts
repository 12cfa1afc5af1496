// Collapse and expand: one operation for both directions, guarded so that
// toggles run one at a time with a pause between them.
import { collapseRect, expandRect, parseFrame, parseWorkArea, type PanelSide, type Rect, type ScreenArea, type Size } from './geometry';

/** Time the guard stays held after a toggle's steps have ended. */
export const TOGGLE_GUARD_MS = 250;
/** Pause between an expand's move and drawing the content again. */
export const EXPAND_SETTLE_MS = 80;

export interface ToggleWindow {
  innerSize(): Promise<Size>;
  setSize(size: Size): Promise<unknown>;
  setPosition(pos: { x: number; y: number }): Promise<unknown>;
}

export interface ToggleDeps {
  mac: boolean;
  window: ToggleWindow;
  invoke: (command: string) => Promise<unknown>;
  /** The side in force when a toggle runs. */
  side: () => PanelSide;
  readScreen: () => ScreenArea;
  isCollapsed: () => boolean;
  setCollapsed: (collapsed: boolean) => void;
  setFading: (fading: boolean) => void;
  sleep?: (ms: number) => Promise<void>;
  nextFrame?: (callback: () => void) => void;
  /** Starts the guard's release timer. */
  later?: (callback: () => void, ms: number) => void;
  /** Told when the guard is taken and when it is released. */
  onGuardChange?: (held: boolean) => void;
}

export interface PanelToggle {
  /** Collapses or expands; resolves when the window has moved (the guard is
   *  released 250 ms later). A toggle while the guard is held does nothing. */
  toggle(): Promise<void>;
  guardHeld(): boolean;
  remembered(): Size;
}

const defaultSleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
const defaultNextFrame = (callback: () => void) => {
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => callback());
  else setTimeout(callback, 16);
};

export function createPanelToggle(deps: ToggleDeps): PanelToggle {
  const sleep = deps.sleep ?? defaultSleep;
  const nextFrame = deps.nextFrame ?? defaultNextFrame;
  const later = deps.later ?? ((callback, ms) => void setTimeout(callback, ms));
  let guard = false;
  let remembered: Size = { width: 0, height: 0 };

  // Size first, then position, in both directions.
  const moveTo = async (rect: Rect) => {
    await deps.window.setSize({ width: rect.width, height: rect.height });
    await deps.window.setPosition({ x: rect.x, y: rect.y });
  };

  const askInset = async (): Promise<number> => {
    if (deps.mac) return 0;
    try {
      return parseWorkArea(await deps.invoke('get_work_area'))?.[4] ?? 0;
    } catch {
      return 0;
    }
  };

  const askFrame = async (): Promise<number[] | null> => {
    try {
      return parseFrame(await deps.invoke('get_visible_frame'));
    } catch {
      return null;
    }
  };

  const expand = async (side: PanelSide, area: ScreenArea, inset: number) => {
    const frame = deps.mac ? await askFrame() : null;
    await moveTo(expandRect(deps.mac, side, area, inset, remembered, frame));
    await sleep(EXPAND_SETTLE_MS);
    // The content is built at opacity 0 and fades in two frames later.
    deps.setCollapsed(false);
    deps.setFading(true);
    nextFrame(() => nextFrame(() => deps.setFading(false)));
  };

  const collapse = async (side: PanelSide, area: ScreenArea, inset: number) => {
    const size = await deps.window.innerSize();
    remembered = { width: size.width, height: size.height };
    deps.setCollapsed(true);
    await moveTo(collapseRect(deps.mac, side, area, inset, remembered.height));
  };

  return {
    async toggle() {
      if (guard) return;
      guard = true;
      deps.onGuardChange?.(true);
      try {
        const area = deps.readScreen();
        const side = deps.side();
        const inset = await askInset();
        if (deps.isCollapsed()) await expand(side, area, inset);
        else await collapse(side, area, inset);
      } catch {
        // A failed toggle is not reported; the next one starts from here.
      } finally {
        later(() => {
          guard = false;
          deps.onGuardChange?.(false);
        }, TOGGLE_GUARD_MS);
      }
    },
    guardHeld: () => guard,
    remembered: () => remembered,
  };
}
