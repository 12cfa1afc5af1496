import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deferred, flush, native } from '../sections/testing/fakeNative';
import { installRecordingCanvas } from './annotation/recordingContext';
import { CaptureApp } from './CaptureApp';
import { PREPARING_TIMEOUT_MS } from './useCaptureView';

vi.mock('../native/core', async () => (await import('../sections/testing/fakeNative')).coreModule);

// The test document decodes no images: an "image" here is the text
// "{width}x{height}", and "broken" fails to decode as a real one would.
const texts = new WeakMap<ArrayBuffer, string>();
const bytes = (text: string) => {
  const buffer = new TextEncoder().encode(text).buffer;
  texts.set(buffer, text);
  return buffer;
};
/** A blob that keeps its parts, so the stand-in decoder can read them at once. */
class PartsBlob extends Blob {
  readonly parts: BlobPart[];
  constructor(parts: BlobPart[], options?: BlobPropertyBag) {
    super(parts, options);
    this.parts = parts;
  }
}
let blobs: Map<string, Blob>;
let revoked: string[];
let canvas: ReturnType<typeof installRecordingCanvas>;

beforeEach(() => {
  canvas = installRecordingCanvas();
  blobs = new Map();
  revoked = [];
  let next = 0;
  vi.stubGlobal('Blob', PartsBlob);
  vi.stubGlobal('URL', {
    ...URL,
    createObjectURL: (blob: Blob) => {
      const url = `blob:capture/${++next}`;
      blobs.set(url, blob);
      return url;
    },
    revokeObjectURL: (url: string) => revoked.push(url),
  });
  HTMLImageElement.prototype.decode = async function (this: HTMLImageElement) {
    const blob = blobs.get(this.getAttribute('src')!) as PartsBlob;
    const text = texts.get(blob.parts[0] as ArrayBuffer) ?? '';
    if (text === 'broken') throw new Error('The source image cannot be decoded.');
    const [w, h] = text.split('x').map(Number);
    Object.defineProperty(this, 'naturalWidth', { value: w });
    Object.defineProperty(this, 'naturalHeight', { value: h });
  };
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  canvas.restore();
  native.reset();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

type Answers = Record<string, (args: Record<string, unknown>) => unknown>;

const defaults: Answers = {
  get_capture_bytes: () => bytes('1920x1080'),
  crop_capture_to_png: (a) => bytes(`${a.w}x${a.h}`),
  'plugin:store|load': () => 1,
  'plugin:store|get': () => [{ captureShortcuts: { scroll_editor: 'Shift+F2', scroll_instant: 'Alt+F7' } }, true],
};

async function mount(answers: Answers = {}) {
  const table = { ...defaults, ...answers };
  native.reset((command, args) => {
    const answer = table[command];
    return answer ? answer(args) : null;
  });
  const view = render(<CaptureApp />);
  await act(flush);
  return view;
}

async function emit(event: string, payload: unknown) {
  await act(async () => {
    native.emit(event, payload);
    await flush(10);
  });
}

async function openWith(kind: string, ready: Record<string, unknown>) {
  await emit('capture-show', kind);
  await emit('capture-ready', ready);
}

const viewShown = () => document.querySelector('[data-view], [data-part="region-selector"], [data-part="annotation-editor"]');
const shown = () => {
  const el = viewShown();
  return el?.getAttribute('data-view') ?? el?.getAttribute('data-part');
};
const commands = () => native.calls.map((c) => c.command).filter((c) => !c.startsWith('plugin:'));

async function select(from: [number, number], to: [number, number]) {
  const el = document.querySelector<HTMLCanvasElement>('[data-part="region-selector"]')!;
  await act(async () => {
    fireEvent.mouseDown(el, { button: 0, clientX: from[0], clientY: from[1] });
    fireEvent.mouseMove(el, { clientX: to[0], clientY: to[1] });
    fireEvent.mouseUp(el, { button: 0, clientX: to[0], clientY: to[1] });
    await flush(10);
  });
}

async function key(name: string) {
  await act(async () => {
    fireEvent.keyDown(window, { key: name });
    await flush(10);
  });
}

describe('CaptureApp', () => {
  it('mounts idle and transparent, and waits with a dimmed screen after capture-show', async () => {
    await mount();
    expect(shown()).toBe('capture-idle');
    expect((viewShown() as HTMLElement).style.pointerEvents).toBe('none');
    await emit('capture-show', 'region');
    expect(shown()).toBe('capture-preparing');
    expect(screen.getByTitle('Click to cancel').textContent).toBe('Press Esc or click to cancel');
  });

  it.each([
    ['without mime as JPEG', { mode: 'region' }, 'image/jpeg'],
    ['with mime image/png as PNG', { mode: 'region', mime: 'image/png', instant: false }, 'image/png'],
  ])('wraps the fetched bytes %s', async (_name, payload, type) => {
    await mount();
    await openWith('region', payload);
    expect([...blobs.values()].map((b) => b.type)).toEqual([type]);
    expect(shown()).toBe('region-selector');
  });

  it('a fullscreen capture opens the editor and hides the panel; closing shows it again', async () => {
    await mount();
    await openWith('fullscreen', { mode: 'fullscreen', mime: 'image/png' });
    expect(shown()).toBe('annotation-editor');
    expect(native.calls.filter((c) => c.command === 'set_capture_window_screenshottable').map((c) => c.args)).toEqual([
      { screenshottable: true },
    ]);
    expect(commands()).toEqual(['get_capture_bytes', 'hide_main_window', 'set_capture_window_screenshottable']);
    native.calls = [];
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Close editor (Esc)' }));
      await flush(10);
    });
    expect(shown()).toBe('capture-idle');
    expect(native.calls.map((c) => [c.command, c.args])).toEqual([
      ['set_capture_window_screenshottable', { screenshottable: false }],
      ['show_main_window', {}],
      ['close_capture_window', {}],
    ]);
    expect(revoked).toEqual(['blob:capture/1']);
  });

  it('a region selection is cropped and opens in the editor at the crop size', async () => {
    await mount();
    await openWith('region', { mode: 'region', mime: 'image/png', instant: false });
    await select([300, 200], [100, 50]);
    expect(native.callsOf('crop_capture_to_png')).toEqual([{ x: 100, y: 50, w: 200, h: 150 }]);
    expect(shown()).toBe('annotation-editor');
    const base = document.querySelector<HTMLCanvasElement>('[data-part="base-canvas"]')!;
    expect([base.width, base.height]).toEqual([200, 150]);
    expect(commands()).toContain('hide_main_window');
  });

  it('an instant region selection hands the region to the native side and goes idle without closing', async () => {
    await mount();
    await openWith('region', { mode: 'region', mime: 'image/png', instant: true });
    await select([10, 20], [110, 70]);
    expect(native.callsOf('finish_region_instant')).toEqual([{ x: 10, y: 20, w: 100, h: 50 }]);
    expect(shown()).toBe('capture-idle');
    expect(commands()).not.toContain('close_capture_window');
    expect(commands()).not.toContain('show_main_window');
    expect(revoked).toEqual(['blob:capture/1']);
  });

  it('a scroll capture whose start names no stop key shows the default one', async () => {
    await mount();
    await openWith('scroll', { mode: 'scroll', mime: 'image/png' });
    await select([0, 0], [400, 300]);
    expect((viewShown() as HTMLElement).textContent).toContain('Press Ctrl+F2 to stop early');
  });

  it('a scroll capture started with the instant binding scrolls, then ends in the editor', async () => {
    await mount();
    // The stored bindings say Alt+F7; the native side started it with ⌃F2.
    await openWith('scroll', { mode: 'scroll', mime: 'image/png', instant: true, stop: '⌃F2' });
    expect(shown()).toBe('region-selector');
    await select([0, 0], [400, 300]);
    expect(native.callsOf('begin_scroll_capture')).toEqual([{ x: 0, y: 0, w: 400, h: 300 }]);
    expect(shown()).toBe('capture-scrolling');
    // The stop key is the label the native side started the capture with; it scrolls by itself.
    expect(screen.getByText('Auto-scrolling…')).toBeTruthy();
    expect((viewShown() as HTMLElement).textContent).toContain(
      'The app is scrolling your content automatically and will stop when it reaches the bottom. Press ⌃F2 to stop early, or Esc to cancel.',
    );
    await emit('capture-ready', { mode: 'scroll-final', mime: 'image/png' });
    expect(shown()).toBe('annotation-editor');
    // The editor opens over the program that was scrolled: it takes the keyboard.
    expect(native.calls.map((c) => c.command)).toContain('plugin:window|set_focus');
    expect(screen.queryByRole('note')).toBeNull();
  });

  it.each([
    ['with gaps tells the user part of the page is missing', 2, false, 'Part of the page could not be joined'],
    ['without gaps shows no line', 0, false, null],
    ['stopped at its limit says the page goes on', 0, true, 'The capture stopped at its limit: the page goes on below'],
  ])('a scroll capture %s', async (_name, gaps, limit, line) => {
    await mount();
    await openWith('scroll', { mode: 'scroll', mime: 'image/png' });
    await select([0, 0], [400, 300]);
    await emit('capture-ready', { gaps, mode: 'scroll-final', mime: 'image/png', ...(limit ? { limit } : {}) });
    expect(shown()).toBe('annotation-editor');
    expect(screen.queryByRole('note')?.textContent ?? null).toBe(line);
    // The next capture starts without it.
    await emit('capture-show', 'region');
    expect(screen.queryByRole('note')).toBeNull();
  });

  it.each([
    ['"scroll capture cancelled" closes without the error screen', 'scroll capture cancelled', 'capture-idle'],
    ['"Capture busy" shows the error screen', "Capture busy — click 'Reset defaults' in Settings to clear it", 'capture-error'],
  ])('capture-error: %s', async (_name, text, view) => {
    await mount();
    await openWith('scroll', { mode: 'scroll', mime: 'image/png' });
    await select([0, 0], [400, 300]);
    await emit('capture-error', text);
    expect(shown()).toBe(view);
    expect(commands().includes('close_capture_window')).toBe(view === 'capture-idle');
    if (view === 'capture-error') expect(screen.getByRole('alert').textContent).toContain(text);
  });

  it('an error replaces the editor and its Close button shows the panel again', async () => {
    await mount();
    await openWith('fullscreen', { mode: 'fullscreen', mime: 'image/png' });
    await emit('capture-error', 'Capture busy');
    expect(shown()).toBe('capture-error');
    expect(screen.queryByRole('button', { name: 'Open Accessibility Settings' })).toBeNull();
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Close' }));
      await flush(10);
    });
    expect(shown()).toBe('capture-idle');
    expect(commands().slice(-2)).toEqual(['show_main_window', 'close_capture_window']);
  });

  it('the Accessibility refusal of a scroll start shows the steps and the settings button', async () => {
    const refusal =
      'Accessibility permission required for auto-scroll. Open System Settings → Privacy & Security → Accessibility, enable Orvanta (add it with + if needed), then try again.';
    await mount({
      begin_scroll_capture: () => {
        throw refusal;
      },
    });
    await openWith('scroll', { mode: 'scroll', mime: 'image/png' });
    await select([0, 0], [400, 300]);
    expect(shown()).toBe('capture-error');
    const steps = [...document.querySelectorAll('ol li')].map((li) => li.textContent);
    expect(steps).toEqual([
      'A system dialog may have appeared — click Open System Settings.',
      "In Privacy & Security → Accessibility, find Orvanta and turn it on. If it isn't listed, click + and add it.",
      'Return here and start the scroll capture again.',
    ]);
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Open Accessibility Settings' }));
      await flush();
    });
    expect(commands()).toContain('open_accessibility_settings');
    expect(shown()).toBe('capture-error');
  });

  it.each<[string, Answers, string]>([
    ['no capture bytes', { get_capture_bytes: () => { throw 'no capture bytes in state'; } }, 'no capture bytes in state'],
    ['bytes that do not decode', { get_capture_bytes: () => bytes('broken') }, 'The source image cannot be decoded.'],
  ])('a fetch that fails (%s) shows the error screen', async (_name, answers, text) => {
    await mount(answers);
    await openWith('region', { mode: 'region', mime: 'image/png' });
    expect(shown()).toBe('capture-error');
    expect(screen.getByRole('alert').textContent).toContain(text);
  });

  it.each<[string, Record<string, unknown>, Answers, string]>([
    ['a failed crop', { instant: false }, { crop_capture_to_png: () => { throw 'empty crop region'; } }, 'empty crop region'],
    ['a failed instant finish', { instant: true }, { finish_region_instant: () => { throw 'main window not found'; } }, 'main window not found'],
  ])('%s shows the error screen', async (_name, ready, answers, text) => {
    await mount(answers);
    await openWith('region', { mode: 'region', mime: 'image/png', ...ready });
    await select([0, 0], [50, 50]);
    expect(shown()).toBe('capture-error');
    expect(screen.getByRole('alert').textContent).toContain(text);
  });

  it('without any event 10 s after capture-show the waiting screen closes itself', async () => {
    await mount();
    vi.useFakeTimers();
    act(() => native.emit('capture-show', 'region'));
    await act(async () => {
      vi.advanceTimersByTime(PREPARING_TIMEOUT_MS - 1);
    });
    expect(shown()).toBe('capture-preparing');
    await act(async () => {
      vi.advanceTimersByTime(1);
      await Promise.resolve();
    });
    expect(shown()).toBe('capture-idle');
    expect(console.warn).toHaveBeenCalledWith("[capture] 'preparing' timed out — auto-closing");
    expect(commands()).toContain('close_capture_window');
  });

  it.each<[string, () => Promise<void>]>([
    ['waiting', () => emit('capture-show', 'region')],
    ['selecting', () => openWith('region', { mode: 'region', mime: 'image/png' })],
    ['scrolling', async () => {
      await openWith('scroll', { mode: 'scroll', mime: 'image/png' });
      await select([0, 0], [400, 300]);
    }],
    ['showing an error', () => emit('capture-error', 'boom')],
    ['in the editor with nothing selected', () => openWith('fullscreen', { mode: 'fullscreen', mime: 'image/png' })],
  ])('Escape while %s closes the view once', async (_name, reach) => {
    await mount();
    await reach();
    expect(shown()).not.toBe('capture-idle');
    await key('Escape');
    expect(shown()).toBe('capture-idle');
    expect(commands().filter((c) => c === 'close_capture_window')).toHaveLength(1);
  });

  it("Escape in the editor's save dialog only closes the dialog", async () => {
    await mount();
    await openWith('fullscreen', { mode: 'fullscreen', mime: 'image/png' });
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Save to file (Ctrl+S)' }));
      await flush(10);
    });
    expect(screen.getByRole('dialog', { name: 'Save Screenshot' })).toBeTruthy();
    await key('Escape');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(shown()).toBe('annotation-editor');
    expect(commands()).not.toContain('close_capture_window');
  });

  it('a click on the waiting screen closes it', async () => {
    await mount();
    await emit('capture-show', 'fullscreen');
    await act(async () => {
      fireEvent.click(screen.getByTitle('Click to cancel'));
      await flush();
    });
    expect(shown()).toBe('capture-idle');
    expect(commands()).toEqual(['set_capture_window_screenshottable', 'close_capture_window']);
  });

  it('a fetch that a close overtook is dropped and never hides the panel', async () => {
    const answer = deferred<ArrayBuffer>();
    await mount({ get_capture_bytes: () => answer.promise });
    await openWith('fullscreen', { mode: 'fullscreen', mime: 'image/png' });
    await key('Escape');
    await act(async () => {
      answer.resolve(bytes('800x600'));
      await flush(10);
    });
    expect(shown()).toBe('capture-idle');
    expect(commands()).not.toContain('hide_main_window');
    expect(revoked).toEqual(['blob:capture/1']);
  });

  it('a fetch that a new capture-show overtook still opens its image', async () => {
    const answer = deferred<ArrayBuffer>();
    await mount({ get_capture_bytes: () => answer.promise });
    await openWith('region', { mode: 'region', mime: 'image/png' });
    await emit('capture-show', 'region');
    await act(async () => {
      answer.resolve(bytes('800x600'));
      await flush(10);
    });
    expect(shown()).toBe('region-selector');
  });
});
