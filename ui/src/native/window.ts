// The window that shows this page. Every operation acts on the calling window;
// the native side knows which one that is.
import { invoke, listen, type NativeEvent, type UnlistenFn } from './core';

export interface PhysicalSize {
  width: number;
  height: number;
}
export interface PhysicalPosition {
  x: number;
  y: number;
}
/**
 * What the native layer over this page paints, in order, in CSS pixels: its
 * image stretched over a rectangle, a filled or stroked rectangle, or a line
 * of text (left edge and alphabetic baseline at x, y).
 */
export type LayerOp =
  | ['image', number, number, number, number]
  | ['fill', number, number, number, number, string]
  | ['stroke', number, number, number, number, number, string]
  | ['text', string, number, number, string, string];
/** [x, y, width, height] in CSS pixels. */
export type LayerRect = [number, number, number, number];
export interface MonitorInfo {
  name: string;
  position: PhysicalPosition;
  size: PhysicalSize;
  scaleFactor: number;
}

const call = <T = void>(command: string, args: Record<string, unknown> = {}) =>
  invoke<T>(`plugin:window|${command}`, args);

export const currentWindow = {
  show: () => call('show'),
  hide: () => call('hide'),
  close: () => call('close'),
  minimize: () => call('minimize'),
  unminimize: () => call('unminimize'),
  setFocus: () => call('set_focus'),
  setAlwaysOnTop: (value: boolean) => call('set_always_on_top', { value }),
  setResizable: (value: boolean) => call('set_resizable', { value }),
  setSize: (size: PhysicalSize) => call('set_size', { width: size.width, height: size.height }),
  setPosition: (pos: PhysicalPosition) => call('set_position', { x: pos.x, y: pos.y }),
  innerSize: () => call<PhysicalSize>('inner_size'),
  outerSize: () => call<PhysicalSize>('outer_size'),
  outerPosition: () => call<PhysicalPosition>('outer_position'),
  scaleFactor: () => call<number>('scale_factor'),
  isVisible: () => call<boolean>('is_visible'),
  currentMonitor: () => call<MonitorInfo | null>('current_monitor'),
  primaryMonitor: () => call<MonitorInfo | null>('primary_monitor'),
  startDragging: () => call('start_dragging'),
  /** The size of the image of the native layer over this page (the capture window's frozen screen), or null. */
  layerImageSize: () => call<PhysicalSize | null>('layer_image_size'),
  /**
   * Replaces what the native layer paints and redraws `damage` (the whole
   * window when null). With `keep`, the native side keeps the operations
   * under that name and may show them again before this page draws anew.
   * With `under` (an opaque colour), it paints them under the page instead,
   * where the page's own pixel is exactly that colour.
   */
  paintLayer: (ops: LayerOp[], damage: LayerRect | null = null, keep?: string, under?: string) =>
    call('paint_layer', { ops, damage, ...(keep ? { keep } : {}), ...(under ? { under } : {}) }),
  /**
   * The layer's image as `width` x `height` device pixels, as PNG bytes: the
   * very pixels an image operation covering that many device pixels paints.
   */
  layerImagePng: (width: number, height: number) => call<ArrayBuffer>('layer_image_png', { width, height }),
  /** Told `true` when the window becomes entirely covered by other windows, `false` when it shows again. */
  onCovered: (handler: (covered: boolean) => void): Promise<UnlistenFn> =>
    listen<boolean>('orvanta://window-covered', (e) => handler(e.payload === true), 'window'),
  /** Events sent to this window or to every window. */
  listen: <T>(event: string, handler: (e: NativeEvent<T>) => void): Promise<UnlistenFn> =>
    listen<T>(event, handler, 'window'),
};
