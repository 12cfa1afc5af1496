// Names a pasted image or a note before it is saved into the active pouchel.
// Lives in the panel's content: it opens with a fresh default name each time
// it is drawn.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { defaultSaveName } from './saveNames';
import './flows.css';

export type FileDialogMode = 'image' | 'text';

export interface FileNameDialogProps {
  mode: FileDialogMode;
  /** The note's extension ("txt" when none is given). */
  extension?: string;
  /** The active pouchel's name; empty when there is none. */
  pouchelName: string;
  onConfirm: (name: string) => void;
  onCancel: () => void;
}

export function FileNameDialog({ mode, extension, pouchelName, onConfirm, onCancel }: FileNameDialogProps) {
  const [name, setName] = useState(() => defaultSaveName(mode));
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);

  // Other key listeners of the page still see these keys.
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') onConfirm(name);
    else if (e.key === 'Escape') onCancel();
  };

  const suffix = mode === 'image' ? '.png' : `.${extension || 'txt'}`;

  return (
    <div className="file-name-layer">
      <div className="file-name-box" role="dialog" aria-modal="true" aria-label={mode === 'image' ? 'Save screenshot' : 'Save note'}>
        <div className="file-name-title">{mode === 'image' ? 'Save screenshot' : 'Save note'}</div>
        <div className="file-name-target">→ {pouchelName}</div>
        <div className="file-name-field">
          <input
            ref={input}
            className="file-name-input"
            type="text"
            placeholder="filename"
            spellCheck={false}
            value={name}
            onChange={(e) => setName(e.target.value)}
            onKeyDown={onKeyDown}
          />
          <span className="file-name-suffix">{suffix}</span>
        </div>
        <div className="file-name-buttons">
          <button type="button" className="file-name-cancel" onClick={onCancel}>
            Cancel
          </button>
          <button type="button" className="file-name-save" onClick={() => onConfirm(name)}>
            Save
          </button>
        </div>
      </div>
    </div>
  );
}
