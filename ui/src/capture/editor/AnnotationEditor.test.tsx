import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { readingTimeMs } from '../../flows/messageTiming';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installRecordingCanvas } from '../annotation/recordingContext';
import { fakeNative, storeHandlers } from '../save/fakeNative';
import { AnnotationEditor } from './AnnotationEditor';

let canvas: ReturnType<typeof installRecordingCanvas>;

beforeEach(() => {
  canvas = installRecordingCanvas();
});
afterEach(() => {
  cleanup();
  canvas.restore();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

function image(width = 400, height = 300): HTMLImageElement {
  const img = document.createElement('img');
  Object.defineProperty(img, 'naturalWidth', { value: width });
  Object.defineProperty(img, 'naturalHeight', { value: height });
  return img;
}

function setup() {
  const onClose = vi.fn();
  const view = render(<AnnotationEditor image={image()} onClose={onClose} />);
  const overlay = view.container.querySelector<HTMLCanvasElement>('[data-part="overlay-canvas"]')!;
  return { onClose, overlay, view };
}

const button = (name: string) => screen.getByRole('button', { name });
const isActive = (name: string) => button(name).style.background === 'rgb(59, 130, 246)';
const keyDown = (key: string, init: KeyboardEventInit = {}) => fireEvent.keyDown(window, { key, ...init });

/** The overlay is not laid out in the test document, so client pixels are image pixels. */
function drag(overlay: HTMLCanvasElement, from: [number, number], to: [number, number]) {
  fireEvent.mouseDown(overlay, { button: 0, clientX: from[0], clientY: from[1] });
  fireEvent.mouseMove(overlay, { clientX: to[0], clientY: to[1] });
  fireEvent.mouseUp(overlay, { clientX: to[0], clientY: to[1] });
}

/** Whether the last redraw of the overlay showed a selection frame. */
function selectionShown(overlay: HTMLCanvasElement): boolean {
  const ops = canvas.contextOf(overlay)!.ops;
  const lastClear = ops.map((op) => op[0]).lastIndexOf('clearRect');
  return ops.slice(lastClear).some((op) => op[0] === 'setLineDash');
}

describe('AnnotationEditor', () => {
  it('draws the round bubble tool\'s icon instead of a glyph the system fonts lack', () => {
    setup();
    const round = button('Round bubble (O)');
    expect(round.textContent).not.toContain('⬭');
    expect(round.querySelector('[data-part="round-bubble-icon"] ellipse')).not.toBeNull();
  });

  it('keeps both canvases at the image natural size and takes the focus', () => {
    const { view } = setup();
    const canvases = view.container.querySelectorAll('canvas');
    expect([...canvases].map((c) => [c.width, c.height])).toEqual([
      [400, 300],
      [400, 300],
    ]);
    expect(document.activeElement).toBe(view.container.querySelector('[data-part="annotation-editor"]'));
  });

  it('undo is disabled at first; a drawn rectangle is undone by Ctrl+Z and redone by Cmd+Shift+Z', () => {
    const { overlay } = setup();
    expect((button('Undo (Ctrl+Z)') as HTMLButtonElement).disabled).toBe(true);
    drag(overlay, [10, 10], [60, 50]);
    expect((button('Undo (Ctrl+Z)') as HTMLButtonElement).disabled).toBe(false);
    keyDown('z', { ctrlKey: true });
    expect((button('Undo (Ctrl+Z)') as HTMLButtonElement).disabled).toBe(true);
    expect((button('Redo (Ctrl+Y)') as HTMLButtonElement).disabled).toBe(false);
    keyDown('Z', { metaKey: true, shiftKey: true });
    expect((button('Redo (Ctrl+Y)') as HTMLButtonElement).disabled).toBe(true);
  });

  it('tool keys switch the tool and the cursor over the image', () => {
    const { overlay } = setup();
    expect(isActive('Rectangle (R)')).toBe(true);
    expect(overlay.style.cursor).toBe('crosshair');
    const cases: [string, string, string][] = [
      ['e', 'Ellipse (E)', 'crosshair'],
      ['V', 'Select / move / delete (V)', 'default'],
      ['t', 'Text (T)', 'text'],
      ['x', 'Eraser (X)', 'not-allowed'],
    ];
    for (const [key, name, cursor] of cases) {
      keyDown(key);
      expect(isActive(name)).toBe(true);
      expect(overlay.style.cursor).toBe(cursor);
    }
    expect(isActive('Rectangle (R)')).toBe(false);
  });

  it('R with a selection keeps it shown; the rectangle button clears it', () => {
    const { overlay } = setup();
    drag(overlay, [10, 10], [60, 50]);
    keyDown('v');
    fireEvent.mouseDown(overlay, { button: 0, clientX: 30, clientY: 30 });
    fireEvent.mouseUp(overlay, { clientX: 30, clientY: 30 });
    expect(selectionShown(overlay)).toBe(true);
    keyDown('r');
    expect(isActive('Rectangle (R)')).toBe(true);
    expect(selectionShown(overlay)).toBe(true);
    fireEvent.click(button('Rectangle (R)'));
    expect(selectionShown(overlay)).toBe(false);
  });

  it('Escape with a selection only clears it; a second Escape closes the editor', () => {
    const { overlay, onClose } = setup();
    drag(overlay, [10, 10], [60, 50]);
    keyDown('v');
    fireEvent.mouseDown(overlay, { button: 0, clientX: 30, clientY: 30 });
    fireEvent.mouseUp(overlay, { clientX: 30, clientY: 30 });
    keyDown('Escape');
    expect(onClose).not.toHaveBeenCalled();
    expect(selectionShown(overlay)).toBe(false);
    keyDown('Escape');
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('Delete removes the selected mark as one undoable change', () => {
    const { overlay } = setup();
    drag(overlay, [10, 10], [60, 50]);
    keyDown('v');
    fireEvent.mouseDown(overlay, { button: 0, clientX: 30, clientY: 30 });
    fireEvent.mouseUp(overlay, { clientX: 30, clientY: 30 });
    keyDown('Delete');
    const ctx = canvas.contextOf(overlay)!;
    ctx.clear();
    keyDown('z', { ctrlKey: true });
    expect(ctx.calls()).toContain('strokeRect');
  });

  it('keys typed into the text field stay there; Enter commits and the editor gets the focus back', async () => {
    const { overlay, view } = setup();
    keyDown('t');
    fireEvent.mouseDown(overlay, { button: 0, clientX: 40, clientY: 40 });
    fireEvent.mouseUp(overlay, { clientX: 40, clientY: 40 });
    const field = screen.getByPlaceholderText('Type your text…') as HTMLTextAreaElement;
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: 'hello' } });
    const windowKeys = vi.fn();
    window.addEventListener('keydown', windowKeys);
    fireEvent.keyDown(field, { key: 'r' });
    fireEvent.keyDown(field, { key: 'Delete' });
    expect(isActive('Text (T)')).toBe(true);
    fireEvent.keyDown(field, { key: 'Enter' });
    window.removeEventListener('keydown', windowKeys);
    expect(windowKeys).not.toHaveBeenCalled();
    expect(screen.queryByPlaceholderText('Type your text…')).toBeNull();
    expect((button('Undo (Ctrl+Z)') as HTMLButtonElement).disabled).toBe(false);
    await act(() => new Promise((r) => setTimeout(r, 0)));
    expect(document.activeElement).toBe(view.container.querySelector('[data-part="annotation-editor"]'));
  });

  it('Escape in the text field cancels it without closing the editor', () => {
    const { overlay, onClose } = setup();
    keyDown('t');
    fireEvent.mouseDown(overlay, { button: 0, clientX: 40, clientY: 40 });
    const field = screen.getByPlaceholderText('Type your text…');
    fireEvent.keyDown(field, { key: 'Escape' });
    expect(screen.queryByPlaceholderText('Type your text…')).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
  });

  it('a bubble drag opens the wrapping bubble field', () => {
    const { overlay } = setup();
    keyDown('b');
    drag(overlay, [10, 10], [200, 100]);
    const field = screen.getByPlaceholderText('Type inside the bubble…') as HTMLTextAreaElement;
    expect(field.rows).toBe(2);
    expect(field.style.width).toBe('170px');
  });

  it('while the save dialog is open the editor leaves every key to it', async () => {
    fakeNative(storeHandlers(undefined));
    const { onClose } = setup();
    keyDown('s', { ctrlKey: true });
    expect(await screen.findByText('Save Screenshot')).toBeTruthy();
    keyDown('e');
    expect(isActive('Rectangle (R)')).toBe(true);
    keyDown('Escape');
    expect(screen.queryByText('Save Screenshot')).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
  });

  it('shows "Copied to clipboard!" after a copy and nothing 2 s later', async () => {
    const native = fakeNative({ copy_image_to_clipboard_b64: () => null });
    setup();
    vi.useFakeTimers({ shouldAdvanceTime: true });
    keyDown('c', { ctrlKey: true });
    expect(await screen.findByText('Copied to clipboard!')).toBeTruthy();
    expect(native.named('copy_image_to_clipboard_b64')).toEqual([
      { command: 'copy_image_to_clipboard_b64', args: { data: 'iVBORw==' } },
    ]);
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(screen.queryByText('Copied to clipboard!')).toBeNull();
  });

  it('shows "Failed" when the clipboard refuses the image', async () => {
    fakeNative({ copy_image_to_clipboard_b64: () => { throw new Error('no clipboard'); } });
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    setup();
    fireEvent.click(button('Copy to clipboard (Ctrl+C)'));
    expect(await screen.findByText('Failed')).toBeTruthy();
    expect(error).toHaveBeenCalledWith('Copy failed:', 'no clipboard');
    error.mockRestore();
  });

  it('a failed save into a pouchel keeps the dialog open with Save enabled again', async () => {
    const pouchels = [{ id: 'p', name: 'Shots', path: '/home/me/shots' }];
    fakeNative({
      ...storeHandlers({ pouchels, activePouchelId: 'p' }),
      save_image_unique: () => {
        throw new Error('Write failed: read-only file system (os error 30)');
      },
    });
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { onClose } = setup();
    fireEvent.click(button('Save to file (Ctrl+S)'));
    await screen.findByText('Shots');
    vi.useFakeTimers({ shouldAdvanceTime: true });
    fireEvent.click(screen.getByText('Save'));
    expect(await screen.findByText('Failed')).toBeTruthy();
    // The reason is shown with it, as long as it takes to read.
    const reason = 'Write failed: read-only file system (os error 30)';
    expect(screen.getByRole('alert').textContent).toBe(`Failed${reason}`);
    expect((screen.getByText('Save') as HTMLButtonElement).disabled).toBe(false);
    expect(onClose).not.toHaveBeenCalled();
    await act(() => vi.advanceTimersByTimeAsync(2500));
    expect(screen.queryByText(reason)).not.toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(readingTimeMs(reason)));
    expect(screen.queryByText('Failed')).toBeNull();
    error.mockRestore();
  });

  it('a successful save into a pouchel closes the editor', async () => {
    const native = fakeNative({
      ...storeHandlers({ pouchels: [{ id: 'p', name: 'Shots', path: '/home/me/shots' }] }),
      save_image_unique: () => 'orvanta-1.png',
    });
    const { onClose } = setup();
    keyDown('s', { metaKey: true });
    await screen.findByText('Shots');
    fireEvent.keyDown(screen.getByRole('textbox'), { key: 'Enter' });
    await vi.waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    expect(native.named('save_image_unique')[0].args).toMatchObject({ folderPath: '/home/me/shots' });
    expect(String(native.named('save_image_unique')[0].args.filename)).toMatch(/^orvanta-\d+\.png$/);
  });

  it('a new image starts afresh: the marks and history of the last one are gone', () => {
    const onClose = vi.fn();
    const view = render(<AnnotationEditor image={image()} onClose={onClose} />);
    const overlay = () => view.container.querySelector<HTMLCanvasElement>('[data-part="overlay-canvas"]')!;
    drag(overlay(), [10, 10], [60, 50]);
    expect((button('Undo (Ctrl+Z)') as HTMLButtonElement).disabled).toBe(false);
    view.rerender(<AnnotationEditor image={image(800, 600)} onClose={onClose} />);
    expect((button('Undo (Ctrl+Z)') as HTMLButtonElement).disabled).toBe(true);
    expect([overlay().width, overlay().height]).toEqual([800, 600]);
  });

  describe('on a frozen screen', () => {
    let frames: FrameRequestCallback[];
    const runFrames = async (rounds: number) => {
      for (let i = 0; i < rounds; i++) {
        const pending = frames;
        frames = [];
        await act(async () => pending.forEach((f) => f(0)));
      }
    };

    function frozenSetup() {
      frames = [];
      vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => frames.push(cb));
      const native = fakeNative({ 'plugin:window|paint_layer': () => null });
      const pixels = image(1920, 1080);
      const frozen = { frozen: true as const, naturalWidth: 1920, naturalHeight: 1080, pixels: () => Promise.resolve(pixels), release() {} };
      const view = render(<AnnotationEditor image={frozen} onClose={() => {}} />);
      const part = (name: string) => view.container.querySelector<HTMLElement>(`[data-part="${name}"]`)!;
      const paints = () => native.named('plugin:window|paint_layer').map((c) => c.args);
      return { view, part, paints, pixels };
    }

    it('is painted natively beneath the transparent editor, which never draws it on screen', async () => {
      const { part, paints, pixels } = frozenSetup();
      await act(async () => {});
      expect(document.documentElement.hasAttribute('data-native-image')).toBe(true);
      expect(part('annotation-editor').style.background).toBe('transparent');
      expect(part('base-canvas').style.visibility).toBe('hidden');
      const first = paints();
      const beneath = first.filter((a) => a.beneath === true);
      expect(beneath).toHaveLength(1);
      expect(beneath[0].ops).toEqual([
        ['fill', 0, 0, window.innerWidth, window.innerHeight, '#0d0d0d'],
        ['image', 0, 0, 0, 0],
      ]);
      // Over the page too, as the look kept for the next frozen screen of this size.
      const over = first.filter((a) => a.beneath === undefined);
      expect(over.at(-1)).toMatchObject({ keep: 'editor 1920x1080' });

      // Once the page's own frames are up, only beneath it (under the marks).
      await runFrames(4);
      const later = paints().slice(first.length);
      expect(later.filter((a) => a.beneath === undefined).at(-1)?.ops).toEqual([]);
      expect(later.filter((a) => a.beneath === true).at(-1)?.ops).toHaveLength(2);
      // The full-resolution pixels go into the hidden base canvas, for copying and saving.
      const drawn = canvas.contextOf(part('base-canvas') as HTMLCanvasElement)!.ops.filter((op) => op[0] === 'drawImage');
      expect(drawn.at(-1)?.[1]).toBe(pixels);
    });

    it('a copy at once, before the editor has drawn the pixels into its base canvas, still copies them', async () => {
      const { part, pixels } = frozenSetup();
      const base = part('base-canvas') as HTMLCanvasElement;
      const drawnInBase = () => canvas.contextOf(base)?.ops.filter((op) => op[0] === 'drawImage' && op[1] === pixels).length ?? 0;
      let drawnWhenCopied = -1;
      fakeNative({
        'plugin:window|paint_layer': () => null,
        copy_image_to_clipboard_b64: () => {
          drawnWhenCopied = drawnInBase();
          return null;
        },
      });
      keyDown('c', { ctrlKey: true });
      expect(await screen.findByText('Copied to clipboard!')).toBeTruthy();
      expect(drawnWhenCopied).toBeGreaterThan(0);
    });

    it('closed, it ends both layers and gives the page its own background back', async () => {
      const { view, paints } = frozenSetup();
      await runFrames(4);
      const before = paints().length;
      view.unmount();
      await runFrames(2);
      const ends = paints().slice(before);
      expect(ends).toEqual([
        { ops: [], damage: null },
        { ops: [], damage: null, beneath: true },
      ]);
      expect(document.documentElement.hasAttribute('data-native-image')).toBe(false);
    });
  });
});
