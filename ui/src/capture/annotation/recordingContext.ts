// A 2D context for tests that records every call and style assignment and
// measures text as (characters × font size × 0.5). The test environment has
// no canvas drawing of its own.

export type Op = [name: string, ...args: unknown[]];

const STYLE_KEYS = [
  'strokeStyle',
  'fillStyle',
  'lineWidth',
  'lineJoin',
  'lineCap',
  'globalAlpha',
  'font',
  'textAlign',
  'textBaseline',
] as const;
type StyleKey = (typeof STYLE_KEYS)[number];
type Styles = Record<StyleKey, unknown>;

const DEFAULT_STYLES: Styles = {
  strokeStyle: '#000000',
  fillStyle: '#000000',
  lineWidth: 1,
  lineJoin: 'miter',
  lineCap: 'butt',
  globalAlpha: 1,
  font: '10px sans-serif',
  textAlign: 'start',
  textBaseline: 'alphabetic',
};

export const fontPixels = (font: string) => Number(/(\d+(?:\.\d+)?)px/.exec(font)?.[1] ?? 10);

export interface RecordingContext extends CanvasRenderingContext2D {
  readonly ops: Op[];
  /** The names of the calls made, in order, without style assignments. */
  calls(): string[];
  /** Forgets what was recorded so far. */
  clear(): void;
}

export function recordingContext(): RecordingContext {
  const ops: Op[] = [];
  let styles: Styles = { ...DEFAULT_STYLES };
  const stack: Styles[] = [];
  const target: Record<string, unknown> = {
    ops,
    calls: () => ops.filter((op) => op[0] !== 'set').map((op) => op[0]),
    clear: () => {
      ops.length = 0;
    },
    save: () => {
      ops.push(['save']);
      stack.push({ ...styles });
    },
    restore: () => {
      ops.push(['restore']);
      styles = stack.pop() ?? styles;
    },
    measureText: (text: string) => {
      ops.push(['measureText', text]);
      return { width: Array.from(text).length * fontPixels(String(styles.font)) * 0.5 };
    },
  };
  return new Proxy(target, {
    get(t, key: string) {
      if (key in t) return t[key];
      if ((STYLE_KEYS as readonly string[]).includes(key)) return styles[key as StyleKey];
      return (...args: unknown[]) => {
        ops.push([key, ...args]);
      };
    },
    set(_t, key: string, value) {
      if ((STYLE_KEYS as readonly string[]).includes(key)) {
        styles[key as StyleKey] = value;
        ops.push(['set', key, value]);
        return true;
      }
      return false;
    },
  }) as unknown as RecordingContext;
}

/**
 * Gives every canvas of the test document a recording context (the same one
 * for the same canvas) and a PNG encoder that answers `png` bytes, or nothing
 * when `png` is null. Returns the context of a canvas and an undo function.
 */
export function installRecordingCanvas(png: Uint8Array | null = new Uint8Array([137, 80, 78, 71])) {
  const contexts = new WeakMap<HTMLCanvasElement, RecordingContext>();
  const proto = HTMLCanvasElement.prototype as unknown as Record<string, unknown>;
  const saved = { getContext: proto.getContext, toBlob: proto.toBlob };
  proto.getContext = function (this: HTMLCanvasElement) {
    let ctx = contexts.get(this);
    if (!ctx) {
      ctx = recordingContext();
      contexts.set(this, ctx);
    }
    return ctx;
  };
  proto.toBlob = function (callback: (blob: Blob | null) => void) {
    const bytes = png;
    // A minimal blob that can give its bytes back, as the web view's can.
    const blob = bytes && ({ size: bytes.length, arrayBuffer: async () => bytes.slice().buffer } as unknown as Blob);
    setTimeout(() => callback(blob), 0);
  };
  return {
    contextOf: (canvas: HTMLCanvasElement) => contexts.get(canvas),
    restore: () => {
      proto.getContext = saved.getContext;
      proto.toBlob = saved.toBlob;
    },
  };
}
