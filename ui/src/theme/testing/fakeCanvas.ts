// Test support: jsdom has no 2D canvas, so scenes draw into a recording
// stand-in, and animation frames run only when a test asks for them.
import { vi } from 'vitest';

export interface FakeContext {
  /** Names of the drawing calls made, in order. */
  readonly calls: string[];
  /** The same calls with their arguments. */
  log: Array<[string, unknown[]]>;
  /** The options `getContext` was asked with. */
  options: unknown;
}

/** A 2D context that accepts every call and property and records the calls. */
export function createFakeContext(options?: unknown): CanvasRenderingContext2D & FakeContext {
  const gradient = { addColorStop: () => {} };
  const log: Array<[string, unknown[]]> = [];
  const state: Record<string | symbol, unknown> = {
    get calls() {
      return log.map(([name]) => name);
    },
    log,
    options,
    createLinearGradient: () => gradient,
    createRadialGradient: () => gradient,
    createPattern: () => ({}),
    measureText: (text: string) => ({ width: text.length * 6 }),
  };
  const record = (name: string, args: unknown[]) => log.push([name, args]);
  return new Proxy(state, {
    get(target, prop) {
      if (prop in target) {
        const value = target[prop];
        if (typeof value === 'function' && prop !== 'constructor') {
          return (...args: unknown[]) => {
            record(String(prop), args);
            return (value as (...a: unknown[]) => unknown)(...args);
          };
        }
        return value;
      }
      return (...args: unknown[]) => record(String(prop), args);
    },
    set(target, prop, value) {
      target[prop] = value;
      return true;
    },
  }) as unknown as CanvasRenderingContext2D & FakeContext;
}

/** Makes every canvas answer a fresh fake 2D context; returns the contexts made. */
export function installFakeCanvas(): FakeContext[] {
  const made: FakeContext[] = [];
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function (
    this: HTMLCanvasElement,
    _kind: string,
    options?: unknown,
  ) {
    const ctx = createFakeContext(options);
    made.push(ctx);
    return ctx as never;
  } as never);
  return made;
}

export interface FrameClock {
  /** Runs the callbacks waiting for the next frame with time `now` (ms). */
  frame(now: number): void;
  /** Runs `count` frames `stepMs` apart, starting `stepMs` after `from`. */
  run(count: number, stepMs: number, from?: number): number;
  pending(): number[];
  requestSpy: ReturnType<typeof vi.fn>;
  cancelSpy: ReturnType<typeof vi.fn>;
}

/** Replaces requestAnimationFrame / cancelAnimationFrame with a hand-driven clock. */
export function installFrameClock(): FrameClock {
  let nextId = 0;
  const waiting = new Map<number, FrameRequestCallback>();
  const requestSpy = vi.fn((cb: FrameRequestCallback) => {
    nextId += 1;
    waiting.set(nextId, cb);
    return nextId;
  });
  const cancelSpy = vi.fn((id: number) => {
    waiting.delete(id);
  });
  vi.stubGlobal('requestAnimationFrame', requestSpy);
  vi.stubGlobal('cancelAnimationFrame', cancelSpy);
  const frame = (now: number) => {
    const due = [...waiting.values()];
    waiting.clear();
    for (const cb of due) cb(now);
  };
  return {
    frame,
    run(count, stepMs, from = 0) {
      let t = from;
      for (let i = 0; i < count; i++) {
        t += stepMs;
        frame(t);
      }
      return t;
    },
    pending: () => [...waiting.keys()],
    requestSpy,
    cancelSpy,
  };
}
