import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ScreenArea } from './geometry';
import { createPanelToggle, type ToggleDeps } from './toggle';

// dpr 1.5, 1280 × 693 page units available at (0, 0): 1920 × 1040 pixels.
const SCREEN: ScreenArea = { dpr: 1.5, left: 0, top: 0, width: 1280, height: 693, screenHeight: 720 };

function fixture(options: { mac?: boolean; side?: 'left' | 'right'; failSetSize?: boolean } = {}) {
  const log: string[] = [];
  const state = { collapsed: false, fading: false, side: options.side ?? 'right', size: { width: 315, height: 1037 } };
  const deps: ToggleDeps = {
    mac: options.mac ?? false,
    window: {
      innerSize: async () => ({ ...state.size }),
      setSize: async (size) => {
        log.push(`size ${size.width}x${size.height}`);
        if (options.failSetSize) throw new Error('no window');
        state.size = size;
      },
      setPosition: async (pos) => void log.push(`position ${pos.x},${pos.y}`),
    },
    invoke: async (command) => {
      log.push(command);
      if (command === 'get_work_area') return [0, 0, 1920, 1040, 7];
      if (command === 'get_visible_frame') return [0, 50, 2880, 1700];
      return null;
    },
    side: () => state.side,
    readScreen: () => SCREEN,
    isCollapsed: () => state.collapsed,
    setCollapsed: (v) => {
      log.push(v ? 'collapsed' : 'expanded');
      state.collapsed = v;
    },
    setFading: (v) => {
      log.push(`fading ${v}`);
      state.fading = v;
    },
    nextFrame: (callback) => setTimeout(callback, 16),
    onGuardChange: (held) => void log.push(held ? 'guard taken' : 'guard released'),
  };
  return { log, state, toggle: createPanelToggle(deps) };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

/** Runs a toggle to its end and lets the guard go. */
async function settle(promise: Promise<void>) {
  await vi.advanceTimersByTimeAsync(100);
  await promise;
  await vi.advanceTimersByTimeAsync(300);
}

describe('createPanelToggle', () => {
  it('collapses to a 30 px strip on the right, then expands to the size taken before, fading the content in', async () => {
    const { log, state, toggle } = fixture();
    await settle(toggle.toggle());
    expect(log).toEqual(['guard taken', 'get_work_area', 'collapsed', 'size 30x1037', 'position 1890,0', 'guard released']);
    expect(toggle.remembered()).toEqual({ width: 315, height: 1037 });

    log.length = 0;
    const expanding = toggle.toggle();
    await vi.advanceTimersByTimeAsync(79);
    expect(state.collapsed).toBe(true);
    expect(log).toEqual(['guard taken', 'get_work_area', 'size 315x1037', 'position 1592,0']);
    await vi.advanceTimersByTimeAsync(1);
    await expanding;
    expect(log.slice(4)).toEqual(['expanded', 'fading true']);
    await vi.advanceTimersByTimeAsync(40);
    expect(state.fading).toBe(false);
  });

  it('docked left the strip and the panel sit at the left edge less the inset', async () => {
    const { log, toggle } = fixture({ side: 'left' });
    await settle(toggle.toggle());
    expect(log).toContain('position -7,0');
    log.length = 0;
    await settle(toggle.toggle());
    expect(log).toEqual([
      'guard taken',
      'get_work_area',
      'size 315x1037',
      'position -7,0',
      'expanded',
      'fading true',
      'fading false',
      'guard released',
    ]);
  });

  it('reads the side in force when it runs', async () => {
    const { log, state, toggle } = fixture();
    await settle(toggle.toggle());
    state.side = 'left';
    log.length = 0;
    await settle(toggle.toggle());
    expect(log).toContain('position -7,0');
  });

  it('drops a toggle while one runs and for 250 ms after its end', async () => {
    const { log, state, toggle } = fixture();
    const first = toggle.toggle();
    await toggle.toggle();
    await first;
    expect(state.collapsed).toBe(true);
    await vi.advanceTimersByTimeAsync(249);
    expect(toggle.guardHeld()).toBe(true);
    await toggle.toggle();
    expect(state.collapsed).toBe(true);
    expect(log.filter((l) => l === 'get_work_area')).toHaveLength(1);
    expect(log.filter((l) => l.startsWith('guard'))).toEqual(['guard taken']);
    await vi.advanceTimersByTimeAsync(1);
    expect(toggle.guardHeld()).toBe(false);
    expect(log.at(-1)).toBe('guard released');
    await settle(toggle.toggle());
    expect(state.collapsed).toBe(false);
  });

  it('on macOS the strip is the whole screen high at y = 0 and the expand asks for the visible frame', async () => {
    const { log, toggle } = fixture({ mac: true });
    await settle(toggle.toggle());
    expect(log).toEqual(['guard taken', 'collapsed', 'size 15x1080', 'position 1905,0', 'guard released']);
    log.length = 0;
    await settle(toggle.toggle());
    expect(log.slice(1, 4)).toEqual(['get_visible_frame', 'size 315x1037', 'position 1605,50']);
  });

  it('a failing window step is not reported and the guard is still released', async () => {
    const { toggle, state } = fixture({ failSetSize: true });
    await settle(toggle.toggle());
    // The strip button is already drawn at the old size; the next toggle expands.
    expect(state.collapsed).toBe(true);
    expect(toggle.guardHeld()).toBe(false);
  });
});
