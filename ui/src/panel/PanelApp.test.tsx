import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SHOTS, emit, panelRoot, pasteUntilAsked, startPanel, toastText, type PanelNative } from './testing/panelFixture';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  document.documentElement.style.fontSize = '';
});

const commands = (native: PanelNative) => native.calls.map((c) => c.command);
const pushed = (native: PanelNative) =>
  native.named('set_capture_shortcut').map((c) => `${c.args.mode}=${c.args.shortcut}`);
const collapsedBar = () => document.querySelector('.collapsed-bar') as HTMLButtonElement | null;

const NINE = [
  'region_editor=Shift+F1',
  'scroll_editor=Shift+F2',
  'fullscreen_editor=Shift+F3',
  'window_editor=Shift+F4',
  'region_instant=Ctrl+F1',
  'scroll_instant=Ctrl+F2',
  'fullscreen_instant=Ctrl+F3',
  'window_instant=Ctrl+F4',
  'toggle_panel=Shift+Escape',
];

describe('PanelApp start', () => {
  it('shows "Loading..." until the record is loaded, then the panel in the stored theme', async () => {
    const { loadingShown } = await startPanel({ themeId: 'corporate' });
    expect(loadingShown).toBe(true);
    expect(panelRoot().getAttribute('data-theme')).toBe('corporate');
    expect(document.documentElement.getAttribute('data-theme')).toBe('corporate');
  });

  it('an unknown stored theme shows the default one', async () => {
    await startPanel({ themeId: 'no-such-theme' });
    expect(panelRoot().getAttribute('data-theme')).toBe('default');
  });

  it('docks right at the panel width, mirrors the settings, and sets the root text size', async () => {
    const { native } = await startPanel({ captureEnabled: false, fontSize: null });
    // The docking and the loaded settings' effects may come a moment after the panel is drawn.
    const dock = () => commands(native).filter((c) => /get_work_area|set_position|set_size|window\|show/.test(c));
    await waitFor(() => expect(dock()).toContain('plugin:window|show'));
    await waitFor(() => expect(native.named('set_capture_shortcuts_enabled')).toHaveLength(2));
    expect(dock()).toEqual(['get_work_area', 'plugin:window|set_position', 'plugin:window|set_size', 'plugin:window|show']);
    // Flush with the right edge (no inset, so no margin), and 1040 − 2 high.
    expect(native.named('plugin:window|set_position')[0].args).toEqual({ x: 1710, y: 0 });
    expect(native.named('plugin:window|set_size')[0].args).toEqual({ width: 210, height: 1038 });
    expect(native.named('set_always_on_top').map((c) => c.args)).toEqual([{ enabled: false }]);
    // True with the default record, then the loaded value.
    expect(native.named('set_capture_shortcuts_enabled').map((c) => c.args)).toEqual([{ enabled: true }, { enabled: false }]);
    expect(document.documentElement.style.fontSize).toBe('13px');
  });

  it('pushes the nine bindings only once loaded, in order', async () => {
    const { native } = await startPanel({});
    await waitFor(() => expect(pushed(native)).toHaveLength(9));
    expect(pushed(native)).toEqual(NINE);
    const firstPush = commands(native).indexOf('set_capture_shortcut');
    expect(commands(native).indexOf('plugin:store|get')).toBeLessThan(firstPush);
  });

  it('a refused binding only writes a console warning and stays in the settings', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await startPanel(
      { captureShortcuts: { region_editor: 'Shift+F2' } },
      {
        set_capture_shortcut: (args) => {
          if (args.mode === 'region_editor') throw new Error("shortcut 'Shift+F2' is already bound to 'scroll_editor'");
          return args.shortcut;
        },
      },
    );
    await waitFor(() => expect(warn).toHaveBeenCalledWith('shortcut region_editor=Shift+F2 failed:', expect.anything()));
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    expect(document.querySelector('[data-binding="region_editor"]')!.textContent).toBe('Shift+F2');
  });

  it('Ctrl+H shows a hidden Scratchpad', async () => {
    await startPanel({ showScratchpad: false });
    expect(document.querySelector('[data-section="scratchpad"]')).toBeNull();
    fireEvent.keyDown(window, { key: 'h', code: 'KeyH', ctrlKey: true });
    expect(document.querySelector('[data-section="scratchpad"]')).not.toBeNull();
  });

  it('with every section hidden the area says how to get them back', async () => {
    await startPanel({ showTasks: false, showPouchels: false, showScratchpad: false, showTerminal: false });
    expect(screen.getByText('All panels hidden — open settings to re-enable')).toBeTruthy();
  });
});

describe('PanelApp collapse and expand', () => {
  it('"toggle-panel" collapses to the strip and, after the guard, expands to the size taken before', async () => {
    const { native } = await startPanel({});
    emit('toggle-panel', null);
    await waitFor(() => expect(collapsedBar()).not.toBeNull());
    expect(collapsedBar()!.textContent).toBe('◀');
    expect(collapsedBar()!.title).toBe('Expand Orvanta');
    expect(screen.queryByRole('button', { name: 'Settings' })).toBeNull();
    expect(native.named('plugin:window|set_size').at(-1)!.args).toEqual({ width: 20, height: 1038 });
    expect(native.named('plugin:window|set_position').at(-1)!.args).toEqual({ x: 1900, y: 0 });

    // A second event inside the guard's 250 ms is dropped.
    emit('toggle-panel', null);
    await act(() => new Promise((r) => setTimeout(r, 100)));
    expect(collapsedBar()).not.toBeNull();

    await act(() => new Promise((r) => setTimeout(r, 200)));
    fireEvent.click(collapsedBar()!);
    await screen.findByRole('button', { name: 'Settings' });
    expect(native.named('plugin:window|set_size').at(-1)!.args).toEqual({ width: 210, height: 1038 });
    expect(native.named('plugin:window|set_position').at(-1)!.args).toEqual({ x: 1710, y: 0 });
  });

  it('docked left, the strip sits on the left edge and shows "▶"', async () => {
    const { native } = await startPanel({ panelSide: 'left' });
    fireEvent.click(screen.getByTitle('Collapse'));
    await waitFor(() => expect(collapsedBar()?.textContent).toBe('▶'));
    expect(native.named('plugin:window|set_position').at(-1)!.args).toEqual({ x: 0, y: 0 });
  });
});

describe('PanelApp instant file', () => {
  it('without an active pouchel copies the image and says so, with no dialog', async () => {
    const { native } = await startPanel({});
    emit('instant-file-capture', { mode: 'region', pngBase64: 'AAAA' });
    await waitFor(() => expect(toastText()).toBe('Copied to clipboard — no active pouchel to save to'));
    expect(native.named('copy_image_to_clipboard_b64').map((c) => c.args)).toEqual([{ data: 'AAAA' }]);
    expect(screen.queryByRole('dialog')).toBeNull();
    // The native side may show the panel again in later captures.
    await waitFor(() => expect(native.named('restore_previous_window')).toHaveLength(1));
  });

  it('a capture that comes while a dialog is open waits for its own dialog: no shot is lost', async () => {
    const { native } = await startPanel({ pouchels: [SHOTS], activePouchelId: 'p1' }, { save_image_unique: (a) => a.filename });
    emit('instant-file-capture', { mode: 'fullscreen', pngBase64: 'FIRST' });
    await screen.findByRole('dialog');
    emit('instant-file-capture', { mode: 'window', pngBase64: 'SECOND' });
    await waitFor(() => expect(native.named('copy_image_to_clipboard_b64')).toHaveLength(2));
    expect(screen.getByRole('dialog').textContent).toContain('INSTANT FILE · FULLSCREEN');

    const saveAs = async (name: string) => {
      const input = screen.getByPlaceholderText('Filename');
      fireEvent.change(input, { target: { value: name } });
      fireEvent.keyDown(input, { key: 'Enter' });
      await waitFor(() => expect(native.named('save_image_unique').at(-1)?.args.filename).toBe(`${name}.png`));
    };
    await saveAs('one');
    await waitFor(() => expect(screen.getByRole('dialog').textContent).toContain('INSTANT FILE · WINDOW'));
    expect(native.named('restore_previous_window')).toHaveLength(0);
    await saveAs('two');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(native.named('save_image_unique').map((c) => [c.args.filename, c.args.base64Data])).toEqual([
      ['one.png', 'FIRST'],
      ['two.png', 'SECOND'],
    ]);
    await waitFor(() => expect(native.named('restore_previous_window')).toHaveLength(1));
  });

  it('with an active pouchel names the file, saves it under the answered name and hands the focus back', async () => {
    const { native } = await startPanel(
      { pouchels: [SHOTS], activePouchelId: 'p1' },
      { save_image_unique: () => 'shot-1.png' },
    );
    emit('instant-file-capture', { mode: 'region', pngBase64: 'AAAA' });
    const dialog = await screen.findByRole('dialog');
    expect(dialog.textContent).toContain('INSTANT FILE · REGION');
    expect(dialog.textContent).toContain('Save to Shots');
    const input = screen.getByPlaceholderText('Filename') as HTMLInputElement;
    expect(input.value).toMatch(/^screenshot-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d$/);
    expect(commands(native).filter((c) => /unminimize|set_focus/.test(c))).toEqual([
      'plugin:window|unminimize',
      'plugin:window|set_focus',
    ]);

    // The toast is not drawn while the dialog is open.
    emit('capture-error', 'busy');
    expect(toastText()).toBeNull();

    // Keys typed into the name field reach no other listener of the page.
    const page = vi.fn();
    window.addEventListener('keydown', page);
    fireEvent.change(input, { target: { value: 'shot' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    window.removeEventListener('keydown', page);
    expect(page).not.toHaveBeenCalled();

    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(native.named('save_image_unique').map((c) => c.args)).toEqual([
      { folderPath: '/home/me/shots', filename: 'shot.png', base64Data: 'AAAA' },
    ]);
    expect(toastText()).toBe('Saved shot-1.png to Shots');
    await waitFor(() => expect(native.named('restore_previous_window')).toHaveLength(1));
  });

  it('an emptied name saves under the default name; a failed save says so', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { native } = await startPanel(
      { pouchels: [SHOTS], activePouchelId: 'p1' },
      {
        save_image_unique: () => {
          throw new Error('Write failed: disk full (os error 28)');
        },
      },
    );
    emit('instant-file-capture', { mode: 'fullscreen', pngBase64: 'AAAA' });
    const input = (await screen.findByPlaceholderText('Filename')) as HTMLInputElement;
    const shown = input.value;
    fireEvent.change(input, { target: { value: '   ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(toastText()).toBe('Save failed: Write failed: disk full (os error 28)'));
    expect(native.named('save_image_unique')[0].args.filename).toBe(`${shown}.png`);
    expect(errors).toHaveBeenCalledWith('instant save failed:', 'Write failed: disk full (os error 28)');
  });

  it('while collapsed the panel expands for the dialog and collapses again on cancel', async () => {
    const { native } = await startPanel({ pouchels: [SHOTS], activePouchelId: 'p1' });
    emit('toggle-panel', null);
    await waitFor(() => expect(collapsedBar()).not.toBeNull());
    await act(() => new Promise((r) => setTimeout(r, 300)));

    emit('instant-file-capture', { mode: 'window', pngBase64: 'AAAA' });
    await screen.findByRole('dialog');
    expect(collapsedBar()).toBeNull();
    await act(() => new Promise((r) => setTimeout(r, 300)));

    fireEvent.keyDown(screen.getByPlaceholderText('Filename'), { key: 'Escape' });
    await waitFor(() => expect(collapsedBar()).not.toBeNull());
    await waitFor(() => expect(native.named('restore_previous_window')).toHaveLength(1));
    expect(native.named('save_image_unique')).toHaveLength(0);
  });

  it('a dialog cancelled right after it opened still collapses the panel again', async () => {
    await startPanel({ pouchels: [SHOTS], activePouchelId: 'p1' });
    emit('toggle-panel', null);
    await waitFor(() => expect(collapsedBar()).not.toBeNull());
    await act(() => new Promise((r) => setTimeout(r, 300)));

    emit('instant-file-capture', { mode: 'window', pngBase64: 'AAAA' });
    await screen.findByRole('dialog');
    // Within the toggle's guard of the expand.
    fireEvent.keyDown(screen.getByPlaceholderText('Filename'), { key: 'Escape' });
    await waitFor(() => expect(collapsedBar()).not.toBeNull());
  });

  it('"capture-error" shows "Capture failed: …"', async () => {
    await startPanel({});
    emit('capture-error', 'capture window not found');
    expect(toastText()).toBe('Capture failed: capture window not found');
  });
});

describe('PanelApp paste and note save', () => {
  it('the paste key with an active pouchel opens "Save screenshot"; saving reports in the strip', async () => {
    const { native } = await startPanel({ pouchels: [SHOTS], activePouchelId: 'p1' }, { get_clipboard_image: () => 'iVBOR' });
    const paste = pasteUntilAsked(native);
    await waitFor(() => expect(paste()).toBe(true));
    const dialog = await screen.findByRole('dialog');
    expect(dialog.textContent).toContain('Save screenshot');
    expect(dialog.textContent).toContain('→ Shots');
    const input = screen.getByPlaceholderText('filename') as HTMLInputElement;
    expect(input.value).toMatch(/^screenshot-\d{4}-\d\d-\d\d-\d{6}$/);
    fireEvent.change(input, { target: { value: ' pic ' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(native.named('save_image_to_folder').map((c) => c.args)).toEqual([
      { folderPath: '/home/me/shots', filename: 'pic', base64Data: 'iVBOR' },
    ]);
    expect(document.querySelector('.status-strip')!.textContent).toBe('Saved pic.png to Shots');
  });

  it('does nothing in a text field, without an active pouchel, or without an image', async () => {
    const { native } = await startPanel({ pouchels: [SHOTS], activePouchelId: 'p1' });
    const field = document.createElement('textarea');
    document.body.appendChild(field);
    field.focus();
    fireEvent.keyDown(field, { key: 'V', ctrlKey: true, shiftKey: true });
    expect(native.named('get_clipboard_image')).toHaveLength(0);
    field.remove();

    const paste = pasteUntilAsked(native);
    await waitFor(() => expect(paste()).toBe(true));
    expect(native.named('get_clipboard_image')).toHaveLength(1);
    await act(() => new Promise((r) => setTimeout(r, 20)));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
