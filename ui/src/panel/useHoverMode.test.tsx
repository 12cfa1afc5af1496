import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useHoverMode } from './useHoverMode';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

/** A panel whose pointer position the test moves; the toggle flips `collapsed`. */
function hover(start: { collapsed: boolean; inside: boolean }) {
  const state = { ...start, enabled: true, guard: false, toggles: 0 };
  const view = renderHook(({ collapsed, enabled }) =>
    useHoverMode({
      enabled,
      collapsed,
      pointerInside: async () => state.inside,
      isEnabled: () => state.enabled,
      isCollapsed: () => state.collapsed,
      guardHeld: () => state.guard,
      toggle: () => {
        state.toggles += 1;
        state.collapsed = !state.collapsed;
      },
    }),
    { initialProps: { collapsed: state.collapsed, enabled: true } },
  );
  const rerender = () => view.rerender({ collapsed: state.collapsed, enabled: state.enabled });
  const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
  return { state, rerender, wait };
}

describe('useHoverMode', () => {
  it('expanded: the pointer out for 400 ms and back does not collapse', async () => {
    const { state, wait } = hover({ collapsed: false, inside: false });
    await wait(100); // the first poll sees it outside and arms the timer
    await wait(400);
    state.inside = true;
    await wait(300);
    expect(state.toggles).toBe(0);
  });

  it('expanded: the pointer staying out collapses 500 ms after the first poll that saw it outside', async () => {
    const { state, wait } = hover({ collapsed: false, inside: false });
    await wait(100);
    await wait(499);
    expect(state.toggles).toBe(0);
    await wait(1);
    expect(state.toggles).toBe(1);
  });

  it('collapsed: one second on the strip expands; leaving earlier does not', async () => {
    const early = hover({ collapsed: true, inside: true });
    await early.wait(100);
    await early.wait(900);
    early.state.inside = false;
    await early.wait(500);
    expect(early.state.toggles).toBe(0);
    cleanup();

    const { state, wait } = hover({ collapsed: true, inside: true });
    await wait(1099);
    expect(state.toggles).toBe(0);
    await wait(1);
    expect(state.toggles).toBe(1);
  });

  it('a timer that fires while the guard is held does nothing, and no new one is armed until the pointer returns', async () => {
    const { state, wait } = hover({ collapsed: false, inside: false });
    state.guard = true;
    await wait(600);
    expect(state.toggles).toBe(0);
    state.guard = false;
    await wait(1000);
    expect(state.toggles).toBe(0);
    state.inside = true;
    await wait(100);
    state.inside = false;
    await wait(600);
    expect(state.toggles).toBe(1);
  });

  it('turning hover mode off stops the polls and cancels an armed timer', async () => {
    const { state, rerender, wait } = hover({ collapsed: false, inside: false });
    await wait(100);
    state.enabled = false;
    rerender();
    await wait(2000);
    expect(state.toggles).toBe(0);
  });
});
