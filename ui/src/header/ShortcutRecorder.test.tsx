import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ShortcutRecorder } from './ShortcutRecorder';

afterEach(cleanup);

function recorder(recording: boolean, value = 'Shift+F1') {
  const handlers = { onStart: vi.fn(), onCommit: vi.fn(), onCancel: vi.fn() };
  render(<ShortcutRecorder binding="region_editor" value={value} recording={recording} {...handlers} />);
  const button = document.querySelector('[data-binding="region_editor"]') as HTMLButtonElement;
  return { button, ...handlers };
}

describe('ShortcutRecorder', () => {
  it('at rest shows the stored accelerator ("—" when empty) and starts recording on click', () => {
    const { button, onStart } = recorder(false);
    expect(button.textContent).toBe('Shift+F1');
    expect(button.title).toBe('Click to rebind');
    fireEvent.click(button);
    expect(onStart).toHaveBeenCalledOnce();
    cleanup();
    expect(recorder(false, '').button.textContent).toBe('—');
  });

  it('while recording takes every key before the page and shows held modifiers', () => {
    const pageListener = vi.fn();
    window.addEventListener('keydown', pageListener);
    const { button, onCommit, onCancel } = recorder(true);
    expect(button.textContent).toBe('Press keys…');
    expect(button.title).toBe('Press the combo you want (Esc to cancel)');

    const shift = new KeyboardEvent('keydown', { key: 'Shift', code: 'ShiftLeft', shiftKey: true, cancelable: true, bubbles: true });
    act(() => void window.dispatchEvent(shift));
    expect(shift.defaultPrevented).toBe(true);
    expect(button.textContent).toBe('Shift+…');
    fireEvent.keyDown(window, { key: 'Control', code: 'ControlLeft', ctrlKey: true, shiftKey: true });
    expect(button.textContent).toBe('Ctrl+Shift+…');
    expect(onCommit).not.toHaveBeenCalled();

    fireEvent.keyDown(document.body, { key: 'K', code: 'KeyK', ctrlKey: true, shiftKey: true });
    expect(onCommit).toHaveBeenCalledWith('Ctrl+Shift+K');
    expect(onCancel).not.toHaveBeenCalled();
    expect(pageListener).not.toHaveBeenCalled();
    window.removeEventListener('keydown', pageListener);
  });

  it.each([
    ['Escape alone cancels', { key: 'Escape', code: 'Escape' }, null],
    ['Shift+Escape is stored', { key: 'Escape', code: 'Escape', shiftKey: true }, 'Shift+Escape'],
    ['the mute key alone stores F10', { key: 'AudioVolumeMute', code: 'AudioVolumeMute' }, 'F10'],
    ['Control with brightness down stores Ctrl+F1', { key: 'BrightnessDown', code: '', ctrlKey: true }, 'Ctrl+F1'],
  ])('%s', (_name, key, committed) => {
    const { onCommit, onCancel } = recorder(true);
    fireEvent.keyDown(window, key);
    if (committed === null) {
      expect(onCancel).toHaveBeenCalledOnce();
      expect(onCommit).not.toHaveBeenCalled();
    } else {
      expect(onCommit).toHaveBeenCalledWith(committed);
    }
  });

  it('stops listening when the recording ends', () => {
    const { onCommit } = recorder(true);
    cleanup();
    fireEvent.keyDown(window, { key: 'A', code: 'KeyA', ctrlKey: true });
    expect(onCommit).not.toHaveBeenCalled();
    expect(screen.queryByRole('button')).toBeNull();
  });
});
