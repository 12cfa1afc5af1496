import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Annotation } from '../annotation/model';
import { installRecordingCanvas } from '../annotation/recordingContext';
import { fakeNative } from './fakeNative';
import { browseAndSave, copyAnnotatedImage, openSaveDialog, saveToPouchel } from './flows';

// The fake encoder answers the bytes 89 50 4E 47, "iVBORw==" in base64.
const PNG_BASE64 = 'iVBORw==';

let canvas: ReturnType<typeof installRecordingCanvas>;
let errors: ReturnType<typeof vi.spyOn>;

const useEncoder = (png: Uint8Array | null) => {
  canvas.restore();
  canvas = installRecordingCanvas(png);
};

beforeEach(() => {
  canvas = installRecordingCanvas();
  errors = vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  canvas.restore();
  errors.mockRestore();
  vi.unstubAllGlobals();
});

const sized = (w: number, h: number) => Object.assign(document.createElement('canvas'), { width: w, height: h });
const canvases = () => ({ base: sized(640, 480), overlay: sized(640, 480) });
const marks: Annotation[] = [{ id: 's', type: 'step', cx: 1, cy: 1, number: 1, color: '#fff', thickness: 4 }];

function hooks() {
  const events: string[] = [];
  return {
    events,
    setSaving: (saving: boolean) => events.push(`saving ${saving}`),
    saved: () => events.push('saved'),
    closeDialog: () => events.push('close dialog'),
    report: (status: string) => events.push(`status ${status}`),
  };
}

describe('copyAnnotatedImage', () => {
  it('copies the flattened PNG as base64 and reports "copied"', async () => {
    const native = fakeNative({ copy_image_to_clipboard_b64: () => null });
    const h = hooks();
    await copyAnnotatedImage(canvases(), marks, h.report);
    expect(native.named('copy_image_to_clipboard_b64')[0].args).toEqual({ data: PNG_BASE64 });
    expect(h.events).toEqual(['status copied']);
  });

  it('does nothing without both canvases', async () => {
    const native = fakeNative({});
    const h = hooks();
    await copyAnnotatedImage({ base: sized(1, 1), overlay: null }, marks, h.report);
    expect([native.calls, h.events]).toEqual([[], []]);
  });

  it('reports "error" when the encoding gives nothing, without calling the clipboard', async () => {
    useEncoder(null);
    const native = fakeNative({});
    const h = hooks();
    await copyAnnotatedImage(canvases(), marks, h.report);
    expect([native.calls, h.events]).toEqual([[], ['status error']]);
  });
});

describe('openSaveDialog', () => {
  it('snapshots the flattened image at its natural size with the default name of the moment', () => {
    const opened = openSaveDialog(canvases(), marks, hooks().report, 1712345678901);
    expect(opened?.defaultFilename).toBe('orvanta-1712345678901.png');
    expect([opened?.pending.width, opened?.pending.height]).toEqual([640, 480]);
  });

  it('opens nothing without both canvases', () => {
    expect(openSaveDialog({ base: null, overlay: sized(1, 1) }, marks, hooks().report)).toBeNull();
  });
});

describe('saveToPouchel', () => {
  it('saves under a free name into the pouchel, then closes', async () => {
    const native = fakeNative({ save_image_unique: () => 'orvanta-1 (1).png' });
    const h = hooks();
    await saveToPouchel(sized(4, 4), '/home/me/shots', 'orvanta-1.png', h);
    expect(native.named('save_image_unique')[0].args).toEqual({
      folderPath: '/home/me/shots',
      filename: 'orvanta-1.png',
      base64Data: PNG_BASE64,
    });
    expect(h.events).toEqual(['saving true', 'saving false', 'saved']);
  });

  it('a failure is logged and reported and keeps the dialog open', async () => {
    fakeNative({ save_image_unique: () => { throw new Error('Write failed: disk full (os error 28)'); } });
    const h = hooks();
    await saveToPouchel(sized(4, 4), '/x', 'a.png', h);
    expect(errors).toHaveBeenCalledWith('Save to pouchel failed:', 'Write failed: disk full (os error 28)');
    expect(h.events).toEqual(['saving true', 'saving false', 'status error']);
  });

  it('an encoding that gives nothing only clears "saving"', async () => {
    useEncoder(null);
    const native = fakeNative({});
    const h = hooks();
    await saveToPouchel(sized(4, 4), '/x', 'a.png', h);
    expect([native.calls, h.events]).toEqual([[], ['saving true', 'saving false']]);
  });

  it('does nothing without a pending image', async () => {
    const h = hooks();
    await saveToPouchel(null, '/x', 'a.png', h);
    expect(h.events).toEqual([]);
  });
});

describe('browseAndSave', () => {
  it.each<[string, string | null, string]>([
    ['a pouchel path ending in a backslash', 'C:\\shots\\', 'C:\\shots\\orvanta-5.png'],
    ['no pouchel', null, 'orvanta-5.png'],
  ])('offers the system dialog a fresh default name: %s', async (_name, folder, defaultPath) => {
    const native = fakeNative({ 'plugin:dialog|save': () => null });
    await browseAndSave(sized(4, 4), folder, hooks(), 5);
    expect(native.named('plugin:dialog|save')[0].args).toEqual({
      options: { defaultPath, filters: [{ name: 'PNG Image', extensions: ['png'] }] },
    });
  });

  it.each<[string, string, string]>([
    ['/home/me/Pictures/shot.png', '/home/me/Pictures', 'shot.png'],
    ['shot.png', '.', 'shot.png'],
  ])('saves the chosen path %s into %s as %s and closes', async (chosen, folderPath, filename) => {
    const native = fakeNative({ 'plugin:dialog|save': () => chosen, save_image_to_folder: () => null });
    const h = hooks();
    await browseAndSave(sized(4, 4), '/p', h, 5);
    expect(native.named('save_image_to_folder')[0].args).toEqual({ folderPath, filename, base64Data: PNG_BASE64 });
    expect(h.events).toEqual(['close dialog', 'saved']);
  });

  it('a cancelled system dialog saves nothing and leaves the editor open', async () => {
    const native = fakeNative({ 'plugin:dialog|save': () => null });
    const h = hooks();
    await browseAndSave(sized(4, 4), null, h);
    expect(native.named('save_image_to_folder')).toEqual([]);
    expect(h.events).toEqual(['close dialog']);
  });

  it('a system dialog that fails to open is logged', async () => {
    fakeNative({ 'plugin:dialog|save': () => { throw new Error('no portal'); } });
    const h = hooks();
    await browseAndSave(sized(4, 4), null, h);
    expect(errors).toHaveBeenCalledWith('Save dialog failed:', 'no portal');
    expect(h.events).toEqual(['close dialog']);
  });

  it('a failed save is logged and reported', async () => {
    fakeNative({ 'plugin:dialog|save': () => '/a/b.png', save_image_to_folder: () => { throw new Error('Destination is not a directory: /a'); } });
    const h = hooks();
    await browseAndSave(sized(4, 4), null, h);
    expect(errors).toHaveBeenCalledWith('Save failed:', 'Destination is not a directory: /a');
    expect(h.events).toEqual(['close dialog', 'status error']);
  });

  it('an encoding that gives nothing is reported', async () => {
    useEncoder(null);
    const native = fakeNative({ 'plugin:dialog|save': () => '/a/b.png' });
    const h = hooks();
    await browseAndSave(sized(4, 4), null, h);
    expect(native.named('save_image_to_folder')).toEqual([]);
    expect(h.events).toEqual(['close dialog', 'status error']);
  });

  it('without a pending image only closes the dialog', async () => {
    const native = fakeNative({});
    const h = hooks();
    await browseAndSave(null, '/p', h);
    expect([native.calls, h.events]).toEqual([[], ['close dialog']]);
  });
});
