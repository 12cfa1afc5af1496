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

describe('dungeon scene', () => {
  // What one frame drew: the first row its layers were copied from, and the
  // highest row any ember (glow or spark) reached.
  function frameRows(log: Array<[string, unknown[]]>) {
    const copies = log.filter(([name]) => name === 'drawImage').map(([, args]) => args[6] as number);
    const embers = log.flatMap(([name, args]) =>
      name === 'fillRect' ? [args[1] as number] : name === 'arc' ? [(args[1] as number) - (args[2] as number)] : [],
    );
    return { top: Math.min(...copies), highestEmber: Math.min(Infinity, ...embers), copies };
  }

  it.each([
    ['a tall panel: the fire reaches higher than the embers', 1078],
    ['a short panel: the embers rise above the fire', 700],
  ])('after its first frame redraws only the rows below the fire and the embers (%s)', (_, height) => {
    window.innerWidth = 210;
    window.innerHeight = height;
    // The same embers at every run.
    let seed = 7;
    vi.spyOn(Math, 'random').mockImplementation(() => (seed = (seed * 16807) % 2147483647) / 2147483647);
    render(<DungeonEmbers />);
    const main = contexts[0];
    let t = 0;
    let seen = 0;
    let lastEmberTop = Infinity;
    let emberAboveFire = false;
    for (let i = 0; i < 900; i++) {
      // Now and then a long frame, where an ember rises farther.
      clock.frame((t += i % 5 ? 34 : 100));
      const frame = frameRows(main.log.slice(seen));
      seen = main.log.length;
      // Weak fire, strong fire and vignette, each over the same rows.
      expect(frame.copies).toHaveLength(3);
      expect(new Set(frame.copies).size).toBe(1);
      if (i === 0) {
        expect(frame.top).toBe(0);
        continue;
      }
      expect(frame.top).toBeGreaterThan(0);
      // Nothing is drawn above the rows redrawn (it would stay there), and
      // where an ember was is redrawn (so it does not stay either).
      expect(frame.highestEmber).toBeGreaterThanOrEqual(frame.top);
      expect(Math.min(lastEmberTop, frame.highestEmber)).toBeGreaterThanOrEqual(frame.top);
      if (frame.top < height - 0.75 * height * 0.88 - 1) emberAboveFire = true;
      lastEmberTop = frame.highestEmber;
    }
    expect(emberAboveFire).toBe(height < 857);
  });
});
