import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { readingTimeMs } from '../../flows/messageTiming';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installRecordingCanvas } from '../annotation/recordingContext';
import { fakeNative, storeHandlers } from '../save/fakeNative';
import { decodeCaptureImage } from '../decodeCaptureImage';
import { AnnotationEditor } from './AnnotationEditor';

// The test document decodes no images: a decoded copy is a stand-in element.
vi.mock('../decodeCaptureImage', () => ({
  decodeCaptureImage: vi.fn(async () => ({ img: document.createElement('img'), url: 'blob:copy' })),
}));

let canvas: ReturnType<typeof installRecordingCanvas>;

beforeEach(() => {
  canvas = installRecordingCanvas();
});
afterEach(() => {
  cleanup();
  canvas.restore();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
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
    const settle = () => act(async () => {});
    const pngBytes = new Uint8Array([137, 80, 78, 71]).buffer;

    /** The editor on a 1920x1080 frozen screen whose base canvas is laid out at `place.at`. */
    function frozenSetup(place = { at: [0, 48, 960, 540] }, pngOf?: (args: Record<string, unknown>) => unknown) {
      frames = [];
      vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => frames.push(cb));
      Object.defineProperty(URL, 'revokeObjectURL', { value: vi.fn(), configurable: true, writable: true });
      // The test document lays nothing out: the base canvas is put at the place.
      vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
        const [x, y, w, h] = this.dataset.part === 'base-canvas' ? place.at : [0, 0, 0, 0];
        return new DOMRect(x, y, w, h);
      });
      const native = fakeNative({
        'plugin:window|paint_layer': () => null,
        'plugin:window|layer_image_png': pngOf ?? (() => pngBytes),
      });
      const pixels = image(1920, 1080);
      const frozen = { frozen: true as const, naturalWidth: 1920, naturalHeight: 1080, pixels: () => Promise.resolve(pixels), release() {} };
      const view = render(<AnnotationEditor image={frozen} onClose={() => {}} />);
      const part = (name: string) => view.container.querySelector<HTMLElement>(`[data-part="${name}"]`)!;
      const paints = () => native.named('plugin:window|paint_layer').map((c) => c.args);
      const fetched = () => native.named('plugin:window|layer_image_png').map((c) => c.args);
      return { view, part, paints, fetched, pixels };
    }

    /** A PNG answer held back until `send()`. */
    function heldPng() {
      let send = () => {};
      const answer = () => new Promise<ArrayBuffer>((resolve) => (send = () => resolve(pngBytes)));
      return { answer, send: () => act(async () => send()) };
    }
    const over = (place: number[]) => ({
      ops: [['fill', 0, 0, window.innerWidth, window.innerHeight, '#0d0d0d'], ['image', ...place]],
      damage: null,
      keep: 'editor 1920x1080',
    });
    const under = (place: number[]) => ({
      ops: [['fill', 0, 0, window.innerWidth, window.innerHeight, '#0d0d0d'], ['image', ...place]],
      damage: null,
      under: '#0d0d0d',
    });

    it('is shown natively over the opaque editor, then under its marks, until the page shows the same pixels', async () => {
      const png = heldPng();
      const { part, paints, fetched, pixels } = frozenSetup(undefined, png.answer);
      await settle();
      expect(part('annotation-editor').style.background).toBe('rgb(13, 13, 13)');
      expect(part('base-canvas').style.visibility).toBe('hidden');
      // Over the page first: the look kept for the next frozen screen of this size.
      expect(paints()).toEqual([over([0, 48, 960, 540])]);
      // Under it once the page's own frames are up, where it shows its background.
      await runFrames(2);
      expect(paints().slice(1)).toEqual([under([0, 48, 960, 540]), { ops: [], damage: null }]);

      // The page's copy: the layer's own pixels for the device pixels of the
      // place, drawn one to one; then the layer ends.
      expect(fetched()).toEqual([{ width: 960, height: 540 }]);
      await png.send();
      const decode = vi.mocked(decodeCaptureImage).mock;
      expect(decode.calls.at(-1)?.[1]).toBe('image/png');
      expect(new Uint8Array(decode.calls.at(-1)![0])).toEqual(new Uint8Array(pngBytes));
      const copy = part('frozen-copy') as HTMLCanvasElement;
      expect([copy.width, copy.height]).toEqual([960, 540]);
      expect([copy.style.left, copy.style.top, copy.style.width, copy.style.height]).toEqual(['0px', '48px', '960px', '540px']);
      const copied = await decode.results.at(-1)!.value;
      expect(canvas.contextOf(copy)!.ops.filter((op) => op[0] === 'drawImage')).toEqual([['drawImage', copied.img, 0, 0]]);
      expect(paints()).toHaveLength(3);
      await runFrames(2);
      expect(paints().slice(3)).toEqual([{ ops: [], damage: null, under: '#0d0d0d' }, { ops: [], damage: null }]);
      // The full-resolution pixels go into the hidden base canvas, for copying and saving.
      const drawn = canvas.contextOf(part('base-canvas') as HTMLCanvasElement)!.ops.filter((op) => op[0] === 'drawImage');
      expect(drawn.at(-1)?.[1]).toBe(pixels);
    });

    it('moved to a new place, it is shown natively again until the copy for that place is up', async () => {
      const place = { at: [0, 48, 960, 540] };
      const { part, paints, fetched } = frozenSetup(place);
      await settle();
      await runFrames(4);
      expect(paints().at(-1)?.ops).toEqual([]);
      place.at = [10, 60, 901, 507];
      const before = paints().length;
      await act(async () => window.dispatchEvent(new Event('resize')));
      expect(paints().slice(before, before + 1)).toEqual([over([10, 60, 901, 507])]);
      expect(fetched().at(-1)).toEqual({ width: 901, height: 507 });
      await runFrames(4);
      expect(paints().filter((p) => p.under === undefined).at(-1)?.ops).toEqual([]);
      expect(paints().filter((p) => p.under !== undefined).at(-1)?.ops ?? []).toEqual([]);
      const copy = part('frozen-copy') as HTMLCanvasElement;
      expect([copy.width, copy.height]).toEqual([901, 507]);
    });

    it("without the layer's pixels the frozen screen stays under the page", async () => {
      const { paints } = frozenSetup(undefined, () => {
        throw new Error('the native layer has no image');
      });
      await settle();
      await runFrames(4);
      expect(paints().filter((p) => p.under !== undefined).at(-1)).toEqual(under([0, 48, 960, 540]));
    });

    it('a copy at once, before the editor has drawn the pixels into its base canvas, still copies them', async () => {
      const { part, pixels } = frozenSetup();
      const base = part('base-canvas') as HTMLCanvasElement;
      const drawnInBase = () => canvas.contextOf(base)?.ops.filter((op) => op[0] === 'drawImage' && op[1] === pixels).length ?? 0;
      let drawnWhenCopied = -1;
      fakeNative({
        'plugin:window|paint_layer': () => null,
        'plugin:window|layer_image_png': () => pngBytes,
        copy_image_to_clipboard_b64: () => {
          drawnWhenCopied = drawnInBase();
          return null;
        },
      });
      keyDown('c', { ctrlKey: true });
      expect(await screen.findByText('Copied to clipboard!')).toBeTruthy();
      expect(drawnWhenCopied).toBeGreaterThan(0);
    });

    it('closed before its copy is up, it ends both layers and lets go of the copy', async () => {
      const png = heldPng();
      const { view, part, paints } = frozenSetup(undefined, png.answer);
      await settle();
      await runFrames(2);
      const copy = part('frozen-copy') as HTMLCanvasElement;
      const before = paints().length;
      view.unmount();
      await runFrames(2);
      expect(paints().slice(before)).toEqual([
        { ops: [], damage: null },
        { ops: [], damage: null, under: '#0d0d0d' },
      ]);
      expect([copy.width, copy.height]).toEqual([0, 0]);
    });
  });
});
