// The native commands the capture window view calls.
import { invoke } from '../native/core';

export interface Region {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** The encoded image of the held capture. */
export const getCaptureBytes = () => invoke<ArrayBuffer>('get_capture_bytes');
/** A PNG of the region of the held capture. */
export const cropCaptureToPng = (region: Region) => invoke<ArrayBuffer>('crop_capture_to_png', { ...region });
export const finishRegionInstant = (region: Region) => invoke<null>('finish_region_instant', { ...region });
export const beginScrollCapture = (region: Region) => invoke<null>('begin_scroll_capture', { ...region });
export const closeCaptureWindow = () => invoke<null>('close_capture_window');
export const hideMainWindow = () => invoke<null>('hide_main_window');
export const showMainWindow = () => invoke<null>('show_main_window');
export const setCaptureWindowScreenshottable = (screenshottable: boolean) =>
  invoke<null>('set_capture_window_screenshottable', { screenshottable });
export const openAccessibilitySettings = () => invoke<null>('open_accessibility_settings');
/** [x, y, width, height] of the main screen's visible frame in physical pixels, or null. */
export const getVisibleFrame = () => invoke<[number, number, number, number] | null>('get_visible_frame');
