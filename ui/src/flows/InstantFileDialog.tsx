// Names the file of an instant capture before it is saved into the active
// pouchel. Drawn over the whole window, collapsed or not.
import { useEffect, useRef, useState, type KeyboardEvent, type SyntheticEvent } from 'react';
import { instantDefaultName } from './saveNames';
import './flows.css';

/** The field is focused again this long after opening, while the window comes
 *  forward; not once the user has typed in it (that would select, and so
 *  replace, what was typed). */
export const INSTANT_REFOCUS_MS = [50, 200, 500] as const;

export interface InstantFileDialogProps {
  /** The capture kind: "region", "fullscreen" or "window". */
  mode: string;
  pouchelName: string;
  /** Called with the typed text and the default name shown. */
  onSave: (typed: string, defaultName: string) => void;
  onCancel: () => void;
}

const stop = (e: SyntheticEvent) => e.stopPropagation();

export function InstantFileDialog({ mode, pouchelName, onSave, onCancel }: InstantFileDialogProps) {
  const [defaultName] = useState(() => instantDefaultName());
  const [name, setName] = useState(defaultName);
  const input = useRef<HTMLInputElement>(null);
  const refocusing = useRef<ReturnType<typeof setTimeout>[]>([]);
  const stopRefocusing = () => {
    refocusing.current.forEach(clearTimeout);
    refocusing.current = [];
  };

  useEffect(() => {
    const focus = () => {
      input.current?.focus();
      input.current?.select();
    };
    focus();
    refocusing.current = INSTANT_REFOCUS_MS.map((ms) => setTimeout(focus, ms));
    return stopRefocusing;
  }, []);

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    // No key typed here reaches the page's other listeners.
    e.stopPropagation();
    stopRefocusing();
    if (e.key === 'Enter') {
      e.preventDefault();
      onSave(name, defaultName);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      onCancel();
    }
  };

  return (
    <div
      className="instant-file-shade"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onCancel();
      }}
    >
      <div className="instant-file-box" role="dialog" aria-modal="true" aria-label="Instant file">
        <div className="instant-file-kind">INSTANT FILE · {mode.toUpperCase()}</div>
        <div className="instant-file-target">
          Save to <span className="instant-file-pouchel">{pouchelName}</span>
        </div>
        <input
          ref={input}
          className="instant-file-input"
          type="text"
          placeholder="Filename"
          spellCheck={false}
          value={name}
          onChange={(e) => setName(e.target.value)}
          onKeyDown={onKeyDown}
          onKeyUp={stop}
        />
        <div className="instant-file-hint">
          <span className="instant-file-chip">.png</span> appended automatically · Enter to save · Esc cancels
        </div>
        <div className="instant-file-buttons">
          <button type="button" className="instant-file-save" onClick={() => onSave(name, defaultName)}>
            Save
          </button>
          <button type="button" className="instant-file-cancel" onClick={onCancel}>
            Cancel
          </button>
        </div>
      </div>
    </div>
  );
}
