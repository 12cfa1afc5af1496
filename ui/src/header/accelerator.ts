// Accelerator text: turning a key press into the stored text ("Ctrl+Alt+1"),
// and a stored text into the label a recorder shows.
import { isMacPlatform } from '../data/appData';

/** Key values of the top-row keys of Apple keyboards and the function key each stands for. */
export const mediaKeyToFunctionKey: Readonly<Record<string, string>> = {
  BrightnessDown: 'F1',
  BrightnessUp: 'F2',
  MissionControl: 'F3',
  LaunchPad: 'F4',
  IlluminationDown: 'F5',
  IlluminationUp: 'F6',
  MediaTrackPrevious: 'F7',
  MediaPlayPause: 'F8',
  MediaTrackNext: 'F9',
  AudioVolumeMute: 'F10',
  AudioVolumeDown: 'F11',
  AudioVolumeUp: 'F12',
};

/** The parts of a key press that accelerators read. */
export interface KeyPress {
  key: string;
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

const MODIFIER_KEYS = new Set(['Control', 'Alt', 'Shift', 'Meta', 'Hyper', 'Super']);

export function isModifierOnly(key: string): boolean {
  return MODIFIER_KEYS.has(key);
}

function keyText(press: KeyPress): string {
  const { key, code } = press;
  if (Object.hasOwn(mediaKeyToFunctionKey, key)) return mediaKeyToFunctionKey[key];
  if (key === key.toUpperCase() && /^F\d+$/.test(code)) return code;
  if (Array.from(key).length === 1 && key !== ' ') return key.toUpperCase();
  if (key.startsWith('Arrow')) return key.slice('Arrow'.length);
  if (key === ' ' || key === 'Spacebar') return 'Space';
  return key;
}

/** The accelerator text of a key press; null for a modifier pressed on its own. */
export function formatAccelerator(press: KeyPress): string | null {
  if (isModifierOnly(press.key)) return null;
  const parts: string[] = [];
  if (press.ctrlKey) parts.push('Ctrl');
  if (press.altKey) parts.push('Alt');
  if (press.shiftKey) parts.push('Shift');
  if (press.metaKey) parts.push('Super');
  parts.push(keyText(press));
  return parts.join('+');
}

/** What a recorder shows while only modifiers are held: "Ctrl+Shift+…", or "…". */
export function heldModifiersText(press: Omit<KeyPress, 'key' | 'code'>): string {
  const held: string[] = [];
  if (press.ctrlKey) held.push('Ctrl');
  if (press.altKey) held.push('Alt');
  if (press.shiftKey) held.push('Shift');
  if (press.metaKey) held.push('Cmd');
  return held.length > 0 ? `${held.join('+')}+…` : '…';
}

const MAC_LABELS: Readonly<Record<string, string>> = {
  ctrl: 'Control',
  control: 'Control',
  alt: 'Option',
  option: 'Option',
  shift: 'Shift',
  super: 'Command',
  meta: 'Command',
  cmd: 'Command',
  command: 'Command',
  escape: 'Esc',
  esc: 'Esc',
};

/** The label of a stored accelerator: macOS names joined by " + " on macOS, the text itself elsewhere. */
export function displayAccelerator(text: string, mac: boolean = isMacPlatform()): string {
  if (!mac) return text;
  return text
    .split('+')
    .map((part) => {
      const name = part.trim().toLowerCase();
      return Object.hasOwn(MAC_LABELS, name) ? MAC_LABELS[name] : part;
    })
    .join(' + ');
}
