// The bottom bar: the save format button with its menu, and the button that
// hands the note to the active pouchel.
import { useRef, useState } from 'react';
import type { Pouchel } from '../../data/appData';
import { useOutsidePress } from '../shared/useOutsidePress';

export type NoteFormat = 'txt' | 'json' | 'md';
export const NOTE_FORMATS: readonly NoteFormat[] = ['txt', 'json', 'md'];

export interface SaveBarProps {
  format: NoteFormat;
  onFormat: (format: NoteFormat) => void;
  activePouchel: Pouchel | null;
  /** The note holds more than white space. */
  hasText: boolean;
  onSave: () => void;
}

export function SaveBar({ format, onFormat, activePouchel, hasText, onSave }: SaveBarProps) {
  const [menuOpen, setMenuOpen] = useState(false);
  const menuRef = useRef<HTMLDivElement>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  useOutsidePress(menuOpen, [menuRef, buttonRef], () => setMenuOpen(false));
  const enabled = activePouchel !== null && hasText;

  return (
    <div className="note-bar">
      <div className="note-bar__format">
        <button
          ref={buttonRef}
          type="button"
          className="ov-btn note-bar__format-btn"
          data-testid="note-format-button"
          title="Choose save format"
          aria-expanded={menuOpen}
          onClick={() => setMenuOpen((open) => !open)}
        >
          .{format} <span className="note-bar__caret">{menuOpen ? '▴' : '▾'}</span>
        </button>
        {menuOpen && (
          <div ref={menuRef} className="note-bar__menu" data-testid="note-format-menu" role="menu">
            {NOTE_FORMATS.map((f) => (
              <button
                key={f}
                type="button"
                role="menuitemradio"
                aria-checked={f === format}
                className={`note-bar__option${f === format ? ' is-chosen' : ''}`}
                data-testid="note-format-option"
                data-format={f}
                onClick={() => {
                  onFormat(f);
                  setMenuOpen(false);
                }}
              >
                .{f}
              </button>
            ))}
          </div>
        )}
      </div>
      <button
        type="button"
        className={`ov-btn note-bar__save${enabled ? ' is-enabled' : ''}`}
        data-testid="note-save-button"
        disabled={!enabled}
        title={activePouchel ? `Save as .${format} to ${activePouchel.name}` : 'Select a pouchel first'}
        onClick={onSave}
      >
        <span className="note-bar__save-label">{activePouchel ? `→ ${activePouchel.name}` : 'Save to pouchel'}</span>
      </button>
    </div>
  );
}
