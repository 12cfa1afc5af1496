// Window geometry of the docked panel: where it docks, where its collapsed
// strip sits and where it expands to. Pure functions; every position and size
// is in physical pixels.

export type PanelSide = 'left' | 'right';

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface Size {
  width: number;
  height: number;
}

/** The screen as the page sees it, in page units, with its pixel ratio. */
export interface ScreenArea {
  dpr: number;
  /** Available area (left and top are 0 when the page gives none). */
  left: number;
  top: number;
  width: number;
  height: number;
  /** The whole screen's height. */
  screenHeight: number;
}

/** Nearest whole number, halves going up. */
export const R = (v: number): number => Math.round(v);

export const PANEL_WIDTH_PT = 210;
const BOTTOM_GAP_PT = 2;
const RIGHT_MARGIN_PT = 8.5;

export const panelWidth = (dpr: number) => R(PANEL_WIDTH_PT * dpr);
export const bottomGap = (dpr: number) => R(BOTTOM_GAP_PT * dpr);
export const stripWidth = (dpr: number, mac: boolean) => R((mac ? 10 : 20) * dpr);
/**
 * The room left at the right edge. It makes up for the invisible frame some
 * window systems draw around a window, the frame whose width the work area's
 * inset reports for the left edge; where there is none (no inset, as on X11)
 * the panel sits flush with the edge, so a pointer resting on the screen's
 * last column is over the panel.
 */
export const rightMargin = (dpr: number, mac: boolean, inset: number) =>
  mac || !(inset > 0) ? 0 : R(RIGHT_MARGIN_PT * dpr);

const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

/** [x, y, w, h] of the visible frame, or null for anything else. */
export function parseFrame(answer: unknown): [number, number, number, number] | null {
  if (!Array.isArray(answer) || answer.length < 4 || !answer.slice(0, 4).every(finite)) return null;
  return [answer[0], answer[1], answer[2], answer[3]];
}

/** [x, y, w, h, inset] of the work area (a missing inset counts as 0), or null. */
export function parseWorkArea(answer: unknown): [number, number, number, number, number] | null {
  const frame = parseFrame(answer);
  if (!frame) return null;
  const inset = (answer as unknown[])[4];
  return [...frame, finite(inset) ? inset : 0];
}

/**
 * Where docking puts the window. `answer` is the visible frame on macOS or
 * the work area elsewhere (already parsed); null uses the screen's available
 * area.
 */
export function dockRect(mac: boolean, side: PanelSide, area: ScreenArea, answer: number[] | null): Rect {
  const { dpr } = area;
  const width = panelWidth(dpr);
  const gap = bottomGap(dpr);
  if (answer) {
    const [x, y, w, h] = answer;
    const inset = mac ? 0 : (answer[4] ?? 0);
    const left = x - inset;
    const right = x + w - width - rightMargin(dpr, mac, inset);
    return { x: side === 'left' ? left : right, y, width, height: h - gap };
  }
  return {
    x: side === 'left' ? R(area.left * dpr) : R((area.left + area.width) * dpr) - width,
    y: R(area.top * dpr),
    width,
    height: R(area.height * dpr) - gap,
  };
}

interface Edges {
  left: number;
  right: number;
  top: number;
}

/** The edges a toggle works from: L (less the inset), E and T. */
export function toggleEdges(area: ScreenArea, inset: number): Edges {
  const { dpr } = area;
  return {
    left: R(area.left * dpr) - inset,
    right: R((area.left + area.width) * dpr),
    top: R(area.top * dpr),
  };
}

/**
 * Where an expand puts the window. `remembered` is the size taken before the
 * last collapse (zeros when none); `frame` the visible frame on macOS.
 */
export function expandRect(
  mac: boolean,
  side: PanelSide,
  area: ScreenArea,
  inset: number,
  remembered: Size,
  frame: number[] | null,
): Rect {
  const { dpr } = area;
  const edges = toggleEdges(area, inset);
  const width = remembered.width || panelWidth(dpr);
  const height = remembered.height || (frame ? frame[3] : R(area.height * dpr));
  const y = frame ? frame[1] : edges.top;
  const x = side === 'left' ? edges.left : edges.right - width - rightMargin(dpr, mac, inset);
  return { x, y, width, height };
}

/**
 * Where a collapse puts the strip. On macOS it is as high as the whole
 * screen at the top; elsewhere it keeps the height taken before the collapse.
 */
export function collapseRect(mac: boolean, side: PanelSide, area: ScreenArea, inset: number, rememberedHeight: number): Rect {
  const { dpr } = area;
  const edges = toggleEdges(area, inset);
  const width = stripWidth(dpr, mac);
  return {
    x: side === 'left' ? edges.left : edges.right - width,
    y: mac ? 0 : edges.top,
    width,
    height: mac ? R(area.screenHeight * dpr) : rememberedHeight,
  };
}
