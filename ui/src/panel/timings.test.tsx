// The panel's timings where the panel uses them: the update check 8 s after
// start, the record saved 800 ms after the last change, and how long each
// message line stays (an error at least as long as it takes to read).
import { act, cleanup, fireEvent, renderHook, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeNative, storeHandlers, type CommandHandler } from '../capture/save/fakeNative';
import { useAppData } from '../data/useAppData';
import { readingTimeMs } from '../flows/messageTiming';
import { checkForUpdates } from '../update/checkForUpdates';
import { SHOTS, emit, pasteUntilAsked, startPanel } from './testing/panelFixture';
import { usePanelWindow } from './usePanelWindow';

vi.mock('../update/checkForUpdates', () => ({ checkForUpdates: vi.fn(async () => {}) }));

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.clearAllMocks();
});

// Taken before any test fakes the timers.
const realTimeout = globalThis.setTimeout;

/**
 * Lets the answers of the stand-in native side arrive, until `done` holds,
 * without moving the clock. Their bodies are read on the real event loop,
 * which a loaded machine turns later.
 */
async function settle(done: () => boolean = () => true) {
  for (let turn = 0; turn < 10 || !done(); turn++) {
    if (turn > 20_000) throw new Error('the stand-in native side did not answer');
    await act(() => vi.advanceTimersByTimeAsync(0));
    await new Promise((resolve) => realTimeout(resolve, 1));
  }
}

async function advance(ms: number) {
  await act(() => vi.advanceTimersByTimeAsync(ms));
}

describe('the update check', () => {
  const windowNative = () =>
    fakeNative({
      get_work_area: () => [0, 0, 1920, 1040, 0],
      set_always_on_top: () => null,
      'plugin:window|set_position': () => null,
      'plugin:window|set_size': () => null,
      'plugin:window|show': () => null,
      'plugin:event|listen': () => 1,
      'plugin:event|unlisten': () => null,
    });
  const mountWindow = () =>
    renderHook(() => usePanelWindow({ data: {} as never, update: () => {}, toggle: async () => {} }));

  it('runs once, 8000 ms after the panel starts', async () => {
    vi.useFakeTimers();
    windowNative();
    mountWindow();
    await advance(7999);
    expect(checkForUpdates).not.toHaveBeenCalled();
    await advance(1);
    expect(checkForUpdates).toHaveBeenCalledTimes(1);
    await advance(60_000);
    expect(checkForUpdates).toHaveBeenCalledTimes(1);
  });

  it('never runs when the panel is gone before', async () => {
    vi.useFakeTimers();
    windowNative();
    const view = mountWindow();
    await advance(5000);
    view.unmount();
    await advance(10_000);
    expect(checkForUpdates).not.toHaveBeenCalled();
  });
});

describe('saving the record', () => {
  it('writes the store 800 ms after the last change of a burst', async () => {
    vi.useFakeTimers();
    const native = fakeNative({ ...storeHandlers({}), 'plugin:store|set': () => null, 'plugin:store|save': () => null });
    const { result } = renderHook(() => useAppData());
    await settle(() => result.current.loaded);
    expect(result.current.loaded).toBe(true);

    act(() => result.current.update({ themeId: 'classic' }));
    await advance(500);
    act(() => result.current.update({ themeId: 'matrix' }));
    await advance(799);
    expect(native.named('plugin:store|set')).toHaveLength(0);
    await advance(1);
    await settle(() => native.named('plugin:store|save').length > 0);
    expect(native.named('plugin:store|set').map((c) => (c.args.value as { themeId: string }).themeId)).toEqual(['matrix']);
    expect(native.named('plugin:store|save')).toHaveLength(1);
  });
});

describe('message lines', () => {
  const toast = () => document.querySelector('.toast');
  const strip = () => document.querySelector('.status-strip');

  /** Shown once the answers are in, still shown 1 ms before `ms`, gone at `ms`. */
  async function expectShownFor(line: () => Element | null, text: string, ms: number, role: 'status' | 'alert') {
    await settle(() => line()?.textContent === text);
    expect(line()?.textContent).toBe(text);
    expect(line()?.getAttribute('role')).toBe(role);
    await advance(ms - 1);
    expect(line()?.textContent).toBe(text);
    await advance(1);
    expect(line()).toBeNull();
  }

  const started = async (appData: unknown, overrides = {}) => {
    const panel = await startPanel(appData, overrides);
    vi.useFakeTimers();
    return panel;
  };

  it.each([
    ['a short one', 'boom', 4000],
    ['a long one, as long as it takes to read', 'x'.repeat(120), readingTimeMs(`Capture failed: ${'x'.repeat(120)}`)],
  ])('"Capture failed: …" is an error toast for 4000 ms or, %s', async (_name, payload, ms) => {
    await started({});
    emit('capture-error', payload);
    expect(toast()!.className).toContain('toast--error');
    await expectShownFor(toast, `Capture failed: ${payload}`, ms, 'alert');
  });

  it('"Copied to clipboard — no active pouchel to save to" stays 2500 ms', async () => {
    await started({});
    emit('instant-file-capture', { mode: 'fullscreen', pngBase64: 'AAAA' });
    await settle();
    await expectShownFor(toast, 'Copied to clipboard — no active pouchel to save to', 2500, 'status');
  });

  type Case = [string, CommandHandler, string, number, 'status' | 'alert'];

  it.each<Case>([
    ['saved', () => 'shot.png', 'Saved shot.png to Shots', 2500, 'status'],
    [
      'failed',
      (): never => {
        throw new Error('Write failed: disk full (os error 28)');
      },
      'Save failed: Write failed: disk full (os error 28)',
      Math.max(3000, readingTimeMs('Save failed: Write failed: disk full (os error 28)')),
      'alert',
    ],
  ])('an instant file %s: its toast stays its time', async (_name, answer, text, ms, role) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await started({ pouchels: [SHOTS], activePouchelId: 'p1' }, { save_image_unique: answer });
    emit('instant-file-capture', { mode: 'fullscreen', pngBase64: 'AAAA' });
    await settle(() => screen.queryByPlaceholderText('Filename') !== null);
    fireEvent.change(screen.getByPlaceholderText('Filename'), { target: { value: 'shot' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await settle();
    await expectShownFor(toast, text, ms, role);
  });

  it.each<Case>([
    ['saved', () => null, 'Saved plan.png to Shots', 2000, 'status'],
    [
      'failed: the whole error, marked as one, as long as it takes to read',
      (): never => {
        throw new Error('Write failed: No such file or directory (os error 2)');
      },
      'Error: Write failed: No such file or directory (os error 2)',
      readingTimeMs('Error: Write failed: No such file or directory (os error 2)'),
      'alert',
    ],
  ])('a pasted image %s', async (_name, answer, text, ms, role) => {
    const { native } = await started(
      { pouchels: [SHOTS], activePouchelId: 'p1' },
      { get_clipboard_image: () => 'iVBOR', save_image_to_folder: answer },
    );
    await settle(pasteUntilAsked(native));
    await settle(() => screen.queryByPlaceholderText('filename') !== null);
    const input = screen.getByPlaceholderText('filename');
    fireEvent.change(input, { target: { value: 'plan' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await settle(() => strip()?.textContent === text);
    if (role === 'alert') expect(strip()!.className).toContain('status-strip--error');
    await expectShownFor(strip, text, ms, role);
  });
});
