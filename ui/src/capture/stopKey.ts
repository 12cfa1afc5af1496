// The key that stops a running scroll capture, as the scroll texts show it
// when the native side names none: the platform default.

export const MAC_STOP_LABEL = '⌃⌥2';
export const OTHER_STOP_LABEL = 'Ctrl+F2';

export const defaultStopLabel = (mac: boolean) => (mac ? MAC_STOP_LABEL : OTHER_STOP_LABEL);
