import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeNative, storeHandlers } from './fakeNative';
import { SaveScreenshotDialog, type SaveScreenshotDialogProps } from './SaveScreenshotDialog';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const shots = { id: 'p1', name: 'Shots', path: '/home/me/shots' };
const work = { id: 'p2', name: 'Work', path: 'C:\\work', icon: '📦' };

async function open(appData: unknown, props: Partial<SaveScreenshotDialogProps> = {}) {
  const native = fakeNative(storeHandlers(appData));
  const handlers = { onConfirm: vi.fn(), onBrowse: vi.fn(), onCancel: vi.fn() };
  render(<SaveScreenshotDialog defaultFilename="orvanta-1712345678901.png" {...handlers} {...props} />);
  await screen.findByRole('textbox');
  await act(() => new Promise((r) => setTimeout(r, 0)));
  return { native, ...handlers };
}

const saveButton = () => screen.getByText(/^Sav(e|ing…)$/) as HTMLButtonElement;
const nameField = () => screen.getByRole('textbox') as HTMLInputElement;
const rows = () => screen.queryAllByRole('option');

describe('SaveScreenshotDialog', () => {
  it('reads "appData" from "orvanta.json" without auto-save and never writes', async () => {
    const { native } = await open({ pouchels: [shots] });
    expect(native.calls.map((c) => c.command)).toEqual(['plugin:store|load', 'plugin:store|get']);
    expect(native.calls[0].args).toEqual({ path: 'orvanta.json', options: { autoSave: false, defaults: {} } });
    expect(native.calls[1].args).toMatchObject({ key: 'appData' });
  });

  it('with no pouchels shows the empty text, disables Save and ignores Enter; Browse gives no folder', async () => {
    const { onConfirm, onBrowse } = await open({ pouchels: [] });
    expect(screen.getByText(/No pouchels configured yet\./)).toBeTruthy();
    expect(saveButton().disabled).toBe(true);
    fireEvent.keyDown(nameField(), { key: 'Enter' });
    expect(onConfirm).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Save to any folder using the system file picker' }));
    expect(onBrowse).toHaveBeenCalledWith(null);
  });

  it('an unreadable store shows the empty text', async () => {
    fakeNative({ 'plugin:store|load': () => { throw new Error('bad json'); } });
    render(<SaveScreenshotDialog defaultFilename="x.png" onConfirm={vi.fn()} onBrowse={vi.fn()} onCancel={vi.fn()} />);
    expect(await screen.findByText(/No pouchels configured yet\./)).toBeTruthy();
  });

  it('selects and marks the active pouchel and confirms into its path', async () => {
    const { onConfirm, onBrowse } = await open({ pouchels: [shots, work], activePouchelId: 'p2' });
    expect(rows().map((r) => r.getAttribute('aria-selected'))).toEqual(['false', 'true']);
    expect(screen.getAllByText('active')).toHaveLength(1);
    expect(rows()[1].textContent).toContain('active');
    fireEvent.click(saveButton());
    expect(onConfirm).toHaveBeenCalledWith('C:\\work', 'orvanta-1712345678901.png');
    fireEvent.click(screen.getByRole('button', { name: 'Save to any folder using the system file picker' }));
    expect(onBrowse).toHaveBeenCalledWith('C:\\work');
  });

  it('without an active pouchel selects the first and marks none', async () => {
    await open({ pouchels: [shots, work] });
    expect(rows().map((r) => r.getAttribute('aria-selected'))).toEqual(['true', 'false']);
    expect(screen.queryByText('active')).toBeNull();
  });

  it('an active id no longer in the list disables Save until a row is clicked', async () => {
    const { onConfirm } = await open({ pouchels: [shots], activePouchelId: 'gone' });
    expect(saveButton().disabled).toBe(true);
    fireEvent.click(rows()[0]);
    expect(saveButton().disabled).toBe(false);
    fireEvent.keyDown(nameField(), { key: 'Enter' });
    expect(onConfirm).toHaveBeenCalledWith('/home/me/shots', 'orvanta-1712345678901.png');
  });

  it('a name field cleared to blanks saves under the default name; other names are trimmed', async () => {
    const { onConfirm } = await open({ pouchels: [shots] });
    fireEvent.change(nameField(), { target: { value: '   ' } });
    fireEvent.click(saveButton());
    fireEvent.change(nameField(), { target: { value: '  mine.png ' } });
    fireEvent.click(saveButton());
    expect(onConfirm.mock.calls).toEqual([
      ['/home/me/shots', 'orvanta-1712345678901.png'],
      ['/home/me/shots', 'mine.png'],
    ]);
  });

  it('focuses the name 60 ms after loading with "orvanta-" and the milliseconds selected, not ".png"', async () => {
    await open({ pouchels: [shots] });
    await act(() => new Promise((r) => setTimeout(r, 80)));
    const field = nameField();
    expect(document.activeElement).toBe(field);
    expect(field.value.slice(field.selectionStart!, field.selectionEnd!)).toBe('orvanta-1712345678901');
  });

  it('while saving shows "Saving…" and does not confirm again', async () => {
    const { onConfirm } = await open({ pouchels: [shots] }, { saving: true });
    expect(saveButton().textContent).toBe('Saving…');
    expect(saveButton().disabled).toBe(true);
    fireEvent.keyDown(nameField(), { key: 'Enter' });
    expect(onConfirm).not.toHaveBeenCalled();
  });

  it('Escape, Cancel and the backdrop cancel; a click inside the panel does not', async () => {
    const { onCancel } = await open({ pouchels: [shots] });
    fireEvent.keyDown(nameField(), { key: 'Escape' });
    fireEvent.click(screen.getByText('Cancel'));
    const backdrop = document.querySelector('[data-part="save-dialog-backdrop"]')!;
    fireEvent.mouseDown(backdrop);
    fireEvent.click(backdrop);
    const panel = screen.getByRole('dialog');
    fireEvent.mouseDown(panel);
    fireEvent.click(panel);
    expect(onCancel).toHaveBeenCalledTimes(3);
  });

  it('draws each row icon: its own, the default for none or empty, nothing for "📁:none"', async () => {
    const pouchels = [
      { ...shots, id: 'own', icon: '📦' },
      { ...shots, id: 'empty', icon: '' },
      { ...shots, id: 'none', icon: '📁:none' },
      { ...shots, id: 'absent' },
    ];
    await open({ pouchels, folderIcon: '📚' });
    const icons = [...document.querySelectorAll('[data-part="pouchel-icon"]')].map((e) => e.textContent);
    expect(icons).toEqual(['📦', '📚', '', '📚']);
  });

  it('without a stored folder icon the default is "📁"', async () => {
    await open({ pouchels: [shots] });
    expect(document.querySelector('[data-part="pouchel-icon"]')!.textContent).toBe('📁');
  });
});
