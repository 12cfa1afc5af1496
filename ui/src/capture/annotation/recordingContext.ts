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
