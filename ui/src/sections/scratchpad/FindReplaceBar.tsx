// The find-and-replace bar over the note: find box, regex toggle and match
// counter, then the replace box, "All" and the close button.
import type { KeyboardEvent, RefObject } from 'react';

export interface FindReplaceBarProps {
  findRef: RefObject<HTMLInputElement | null>;
  find: string;
  replace: string;
  regex: boolean;
  error: boolean;
  count: number;
  onFind: (text: string) => void;
  onReplace: (text: string) => void;
  onToggleRegex: () => void;
  onReplaceAll: () => void;
  onClose: () => void;
}

export function FindReplaceBar(props: FindReplaceBarProps) {
  const { find, error, count } = props;
  const counter = error ? '!' : find !== '' ? String(count) : '';
  const allDisabled = find === '' || count === 0 || error;
  const onEnter = (e: KeyboardEvent) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      props.onReplaceAll();
    }
  };

  return (
    <div className="find-bar" data-testid="find-bar">
      <div className="find-bar__line">
        <input
          ref={props.findRef}
          className={`ov-field find-bar__box${error ? ' has-error' : ''}`}
          data-testid="find-input"
          placeholder="Find..."
          spellCheck={false}
          value={find}
          onChange={(e) => props.onFind(e.target.value)}
          onKeyDown={onEnter}
        />
        <button
          type="button"
          className={`ov-btn find-bar__regex${props.regex ? ' is-on' : ''}`}
          data-testid="find-regex-toggle"
          title={props.regex ? 'Regex ON' : 'Regex OFF'}
          aria-pressed={props.regex}
          onClick={props.onToggleRegex}
        >
          .*
        </button>
        <span className={`find-bar__count${error ? ' has-error' : ''}`} data-testid="find-count">
          {counter}
        </span>
      </div>
      <div className="find-bar__line">
        <input
          className="ov-field find-bar__box"
          data-testid="replace-input"
          placeholder="Replace with..."
          spellCheck={false}
          value={props.replace}
          onChange={(e) => props.onReplace(e.target.value)}
          onKeyDown={onEnter}
        />
        <button
          type="button"
          className="ov-btn find-bar__all"
          data-testid="replace-all"
          disabled={allDisabled}
          onClick={props.onReplaceAll}
        >
          All
        </button>
        <button
          type="button"
          className="ov-btn find-bar__close"
          data-testid="find-close"
          aria-label="Close find and replace"
          onClick={props.onClose}
        >
          ✕
        </button>
      </div>
    </div>
  );
}
