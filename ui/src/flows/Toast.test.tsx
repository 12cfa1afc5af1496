import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Toast } from './Toast';
import { useToast } from './useToast';

let show: ReturnType<typeof useToast>['show'];

function Harness() {
  const toast = useToast();
  show = toast.show;
  return <Toast message={toast.message} />;
}

const shown = () => document.querySelector('.toast')?.textContent ?? null;

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('Toast', () => {
  it('shows a message for its own time', () => {
    render(<Harness />);
    expect(shown()).toBeNull();
    act(() => show('Capture failed: boom', 4000));
    expect(shown()).toBe('Capture failed: boom');
    act(() => vi.advanceTimersByTime(3999));
    expect(shown()).toBe('Capture failed: boom');
    act(() => vi.advanceTimersByTime(1));
    expect(shown()).toBeNull();
  });

  it("an earlier message's timer clears a later message", () => {
    render(<Harness />);
    act(() => show('first', 2500));
    act(() => vi.advanceTimersByTime(2000));
    act(() => show('second', 3000));
    expect(shown()).toBe('second');
    act(() => vi.advanceTimersByTime(500));
    expect(shown()).toBeNull();
    act(() => show('third', 4000));
    // The second message's timer fires 3000 ms after it was shown.
    act(() => vi.advanceTimersByTime(2500));
    expect(shown()).toBeNull();
  });
});
