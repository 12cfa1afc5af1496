import { describe, expect, it } from 'vitest';
import { displayAccelerator, formatAccelerator, heldModifiersText, type KeyPress } from './accelerator';

const press = (key: string, code: string, mods: string = ''): KeyPress => ({
  key,
  code,
  ctrlKey: mods.includes('c'),
  altKey: mods.includes('a'),
  shiftKey: mods.includes('s'),
  metaKey: mods.includes('m'),
});

describe('formatAccelerator', () => {
  it.each<[string, KeyPress, string | null]>([
    ['Control+Shift+K', press('K', 'KeyK', 'cs'), 'Ctrl+Shift+K'],
    ['a lower-case letter', press('k', 'KeyK', 'c'), 'Ctrl+K'],
    ['Control+Alt+1', press('1', 'Digit1', 'ca'), 'Ctrl+Alt+1'],
    ['modifiers in the order Ctrl, Alt, Shift, Super', press('x', 'KeyX', 'msac'), 'Ctrl+Alt+Shift+Super+X'],
    ['Shift+Escape', press('Escape', 'Escape', 's'), 'Shift+Escape'],
    ['Control with the up arrow', press('ArrowUp', 'ArrowUp', 'c'), 'Ctrl+Up'],
    ['an arrow alone', press('ArrowLeft', 'ArrowLeft'), 'Left'],
    ['the space bar with Command', press(' ', 'Space', 'm'), 'Super+Space'],
    ['the older "Spacebar" value', press('Spacebar', 'Space', 'a'), 'Alt+Space'],
    ['the mute key alone', press('AudioVolumeMute', 'AudioVolumeMute'), 'F10'],
    ['Control with brightness down', press('BrightnessDown', 'BrightnessDown', 'c'), 'Ctrl+F1'],
    ['volume up', press('AudioVolumeUp', ''), 'F12'],
    ['a function key', press('F5', 'F5', 's'), 'Shift+F5'],
    ['a function key whose value is not the key name takes the physical code', press('F13', 'F13'), 'F13'],
    ['a lower-case value keeps its own text even on an F code', press('ü', 'F3'), 'Ü'],
    ['other named keys stay', press('Enter', 'Enter', 'c'), 'Ctrl+Enter'],
    ['Tab', press('Tab', 'Tab', 'a'), 'Alt+Tab'],
    ['Backspace', press('Backspace', 'Backspace'), 'Backspace'],
    ['Shift alone', press('Shift', 'ShiftLeft', 's'), null],
    ['Control alone', press('Control', 'ControlLeft', 'c'), null],
    ['Alt alone', press('Alt', 'AltLeft', 'a'), null],
    ['Meta alone', press('Meta', 'MetaLeft', 'm'), null],
    ['Hyper alone', press('Hyper', ''), null],
    ['Super alone', press('Super', ''), null],
  ])('%s', (_name, keyPress, expected) => {
    expect(formatAccelerator(keyPress)).toBe(expected);
  });
});

describe('heldModifiersText', () => {
  it.each<[string, string]>([
    ['s', 'Shift+…'],
    ['cs', 'Ctrl+Shift+…'],
    ['msac', 'Ctrl+Alt+Shift+Cmd+…'],
    ['', '…'],
  ])('modifiers "%s" show %s', (mods, text) => {
    expect(heldModifiersText(press('Shift', '', mods))).toBe(text);
  });
});

describe('displayAccelerator', () => {
  it.each<[string, string]>([
    ['Ctrl+Shift+K', 'Control + Shift + K'],
    ['Ctrl+Alt+1', 'Control + Option + 1'],
    ['Ctrl+Super+3', 'Control + Command + 3'],
    ['Shift+Escape', 'Shift + Esc'],
    ['control+option+cmd+esc', 'Control + Option + Command + Esc'],
    ['Meta+ command +F2', 'Command + Command + F2'],
    ['Alt+Space', 'Option + Space'],
  ])('on macOS %s shows as %s', (text, label) => {
    expect(displayAccelerator(text, true)).toBe(label);
  });

  it.each(['Ctrl+Alt+1', 'Shift+Escape', 'Ctrl+F1', 'Super+Space'])('elsewhere %s is shown unchanged', (text) => {
    expect(displayAccelerator(text, false)).toBe(text);
  });
});
