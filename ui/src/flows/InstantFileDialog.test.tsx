import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { INSTANT_REFOCUS_MS, InstantFileDialog } from './InstantFileDialog';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const field = () => document.querySelector<HTMLInputElement>('.instant-file-input')!;
const selected = (input: HTMLInputElement) => input.value.slice(input.selectionStart ?? 0, input.selectionEnd ?? 0);

function open() {
  render(<InstantFileDialog mode="fullscreen" pouchelName="Shots" onSave={() => {}} onCancel={() => {}} />);
  return field();
}

describe('InstantFileDialog', () => {
  it('focuses the name with all of it selected at once and again while the window comes forward', () => {
    const input = open();
    expect(document.activeElement).toBe(input);
    expect(selected(input)).toBe(input.value);
    for (const ms of INSTANT_REFOCUS_MS) {
      input.blur();
      input.setSelectionRange(0, 0);
      act(() => vi.advanceTimersByTime(ms - (INSTANT_REFOCUS_MS[INSTANT_REFOCUS_MS.indexOf(ms) - 1] ?? 0)));
      expect(document.activeElement).toBe(input);
      expect(selected(input)).toBe(input.value);
    }
  });

  it('stops refocusing once the user types, so nothing typed is selected and replaced', () => {
    const input = open();
    act(() => vi.advanceTimersByTime(INSTANT_REFOCUS_MS[0]));
    fireEvent.keyDown(input, { key: 's' });
    fireEvent.change(input, { target: { value: 's' } });
    input.setSelectionRange(1, 1);
    act(() => vi.advanceTimersByTime(INSTANT_REFOCUS_MS.at(-1)!));
    expect(input.value).toBe('s');
    expect(selected(input)).toBe('');
  });
});
