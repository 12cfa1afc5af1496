import { act, cleanup, render } from '@testing-library/react';
import type { ComponentType } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeCanvas, installFrameClock, type FakeContext, type FrameClock } from '../testing/fakeCanvas';
import { DeskLampScene } from './DeskLampScene';
import { DungeonEmbers } from './DungeonEmbers';
import { MatrixRain } from './MatrixRain';
import { SceneCanvas, type Scene } from './SceneCanvas';
import { SpaceHudScene } from './SpaceHudScene';
import { VaporwaveScene } from './VaporwaveScene';
import { VhsOverlay } from './VhsOverlay';

let clock: FrameClock;
let contexts: FakeContext[];

beforeEach(() => {
  clock = installFrameClock();
  contexts = installFakeCanvas();
});

afterEach(() => {
  cleanup();
  window.innerWidth = 1024;
  window.innerHeight = 768;
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function resizeListeners(spy: ReturnType<typeof vi.spyOn>) {
  return spy.mock.calls.filter((c: unknown[]) => c[0] === 'resize').map((c: unknown[]) => c[1]);
}

const scenes: Array<[string, ComponentType, number]> = [
  ['matrix', MatrixRain, 0],
  ['vaporwave', VaporwaveScene, 0],
  ['vhs', VhsOverlay, 55],
  ['spacehud', SpaceHudScene, 42],
  ['dungeon', DungeonEmbers, 0],
  ['desklamp', DeskLampScene, 66],
];

describe.each(scenes)('%s scene', (name, SceneComponent) => {
  it('draws a full-window canvas that lets the pointer through', () => {
    const { container } = render(<SceneComponent />);
    const canvas = container.querySelector('canvas')!;
    expect(canvas.dataset.scene).toBe(name);
    expect(canvas.className).toBe('theme-canvas');
    expect(canvas.width).toBe(window.innerWidth);
    expect(canvas.height).toBe(window.innerHeight);
  });

  it('animates for a minute of frames and through resizes without failing', () => {
    render(<SceneComponent />);
    const main = contexts[0];
    let t = clock.run(300, 16);
    act(() => {
      window.innerWidth = 210;
      window.dispatchEvent(new Event('resize'));
    });
    // Long frames: the motion advances at most 0.1 s per frame.
    t = clock.run(600, 100, t);
    clock.frame(t + 60_000);
    expect(main.calls.some((call) => call === 'fillRect' || call === 'drawImage')).toBe(true);
    expect(clock.pending()).toHaveLength(1);
  });

  it('paints what does not move once per size, not at every frame', () => {
    render(<SceneComponent />);
    let t = clock.run(10, 40);
    // Every context but the scene's own is a layer (or a layer's tile).
    const layerCalls = () => contexts.slice(1).reduce((n, c) => n + c.calls.length, 0);
    const painted = layerCalls();
    t = clock.run(200, 40, t);
    expect(layerCalls()).toBe(painted);
    const main = contexts[0];
    const calls = main.calls.length;
    clock.run(10, 40, t);
    expect(main.calls.length).toBeGreaterThan(calls);
  });

  it('stops its frame loop and removes its resize listener when unmounted', () => {
    const added = vi.spyOn(window, 'addEventListener');
    const removed = vi.spyOn(window, 'removeEventListener');
    const { unmount } = render(<SceneComponent />);
    clock.run(5, 16);
    const waiting = clock.pending();
    expect(waiting).toHaveLength(1);
    const listener = resizeListeners(added)[0];
    expect(listener).toBeTypeOf('function');

    unmount();

    expect(clock.cancelSpy).toHaveBeenCalledWith(waiting[0]);
    expect(clock.pending()).toHaveLength(0);
    expect(resizeListeners(removed)).toContain(listener);
    const requests = clock.requestSpy.mock.calls.length;
    clock.run(5, 16, 1000);
    expect(clock.requestSpy.mock.calls.length).toBe(requests);
  });
});

it('makes the rain canvas opaque', () => {
  render(<MatrixRain />);
  expect(contexts[0].options).toEqual({ alpha: false });
});

describe('SceneCanvas', () => {
  function probe() {
    const draws: Array<[number, number]> = [];
    const sizes: Array<[number, number]> = [];
    const create = (): Scene => ({
      resize: (w, h) => sizes.push([w, h]),
      draw: (now, dt) => draws.push([now, dt]),
    });
    return { draws, sizes, create };
  }

  it('sizes the canvas in device pixels and redraws at each display frame', () => {
    vi.stubGlobal('devicePixelRatio', 2);
    window.innerWidth = 210;
    window.innerHeight = 900;
    const p = probe();
    const { container } = render(<SceneCanvas name="probe" create={p.create} />);
    const canvas = container.querySelector('canvas')!;
    expect([canvas.width, canvas.height]).toEqual([420, 1800]);
    expect(p.sizes).toEqual([[210, 900]]);

    clock.frame(1000);
    clock.frame(1016);
    clock.frame(1400);
    // The first frame has no elapsed time; a long gap counts as 0.1 s.
    expect(p.draws).toEqual([
      [1000, 0],
      [1016, expect.closeTo(0.016, 6)],
      [1400, 0.1],
    ]);

    act(() => {
      window.innerWidth = 300;
      window.dispatchEvent(new Event('resize'));
    });
    expect(canvas.width).toBe(600);
    expect(p.sizes.at(-1)).toEqual([300, 900]);
  });

  it('skips frames closer than the minimum interval, except right after a resize', () => {
    const p = probe();
    render(<SceneCanvas name="probe" create={p.create} minIntervalMs={55} />);
    clock.run(12, 16, 0); // frames at 16 … 192 ms
    expect(p.draws.map(([now]) => now)).toEqual([16, 80, 144]);
    act(() => {
      window.dispatchEvent(new Event('resize'));
    });
    clock.frame(200);
    expect(p.draws.at(-1)).toEqual([200, expect.closeTo(0.056, 6)]);
  });

  it('draws nothing and schedules nothing where the canvas has no 2D context', () => {
    vi.mocked(HTMLCanvasElement.prototype.getContext).mockReturnValue(null);
    const p = probe();
    render(<SceneCanvas name="probe" create={p.create} />);
    expect(p.sizes).toEqual([]);
    expect(clock.pending()).toEqual([]);
  });
});
