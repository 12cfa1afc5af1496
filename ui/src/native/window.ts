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
  /** Events sent to this window or to every window. */
  listen: <T>(event: string, handler: (e: NativeEvent<T>) => void): Promise<UnlistenFn> =>
    listen<T>(event, handler, 'window'),
};
