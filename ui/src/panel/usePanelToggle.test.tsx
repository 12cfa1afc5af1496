import { act, renderHook } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';
import type { AppData } from '../data/appData';
import { TOGGLE_GUARD_MS } from './toggle';
import { usePanelToggle } from './usePanelToggle';

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

it('holds the guard after a toggle and leaves no release timer running once the panel is gone', async () => {
  // The window calls fail here; a failed toggle still takes and releases the guard.
  vi.stubGlobal('fetch', () => Promise.reject(new Error('no native side')));
  vi.useFakeTimers();
  const record = { current: { panelSide: 'right' } as AppData };
  const view = renderHook(() => usePanelToggle(record));
  await act(() => view.result.current.toggle());
  expect(view.result.current.guarding).toBe(true);
  expect(vi.getTimerCount()).toBe(1);
  await act(() => vi.advanceTimersByTimeAsync(TOGGLE_GUARD_MS));
  expect(view.result.current.guarding).toBe(false);

  await act(() => view.result.current.toggle());
  expect(vi.getTimerCount()).toBe(1);
  view.unmount();
  expect(vi.getTimerCount()).toBe(0);
});
