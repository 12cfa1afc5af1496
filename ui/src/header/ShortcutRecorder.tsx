// A binding's button in the settings: shows the stored accelerator and, once
// clicked, records the next key combination.
import { useEffect, useRef, useState } from 'react';
import { displayAccelerator, formatAccelerator, heldModifiersText } from './accelerator';

export interface ShortcutRecorderProps {
  /** One of the nine binding names. */
  binding: string;
  /** The stored accelerator; empty or missing shows "—". */
  value: string | undefined;
  recording: boolean;
  /** Clicked: make this binding the one being recorded. */
  onStart: () => void;
  /** A complete combination was pressed. */
  onCommit: (accelerator: string) => void;
  /** Escape pressed on its own: stop without change. */
  onCancel: () => void;
}

export function ShortcutRecorder({ binding, value, recording, onStart, onCommit, onCancel }: ShortcutRecorderProps) {
  const [live, setLive] = useState<string | null>(null);
  const handlers = useRef({ onCommit, onCancel });
  handlers.current = { onCommit, onCancel };

  useEffect(() => {
    setLive(null);
    if (!recording) return;
    // Capture phase on the window: this runs before any other key listener
    // of the page, and nothing after it sees the key.
    const onKeyDown = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopImmediatePropagation();
      const noModifier = !e.ctrlKey && !e.altKey && !e.shiftKey && !e.metaKey;
      if (e.key === 'Escape' && noModifier) {
        handlers.current.onCancel();
        return;
      }
      const accelerator = formatAccelerator(e);
      if (accelerator === null) {
        setLive(heldModifiersText(e));
        return;
      }
      handlers.current.onCommit(accelerator);
    };
    window.addEventListener('keydown', onKeyDown, true);
    return () => window.removeEventListener('keydown', onKeyDown, true);
  }, [recording]);

  const label = recording ? (live ?? 'Press keys…') : value ? displayAccelerator(value) : '—';
  return (
    <button
      type="button"
      className={`shortcut-recorder${recording ? ' is-recording' : ''}`}
      data-binding={binding}
      title={recording ? 'Press the combo you want (Esc to cancel)' : 'Click to rebind'}
      onClick={onStart}
    >
      {label}
    </button>
  );
}
