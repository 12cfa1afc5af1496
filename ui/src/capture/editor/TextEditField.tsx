// The floating text field for typing a text or the inside of a bubble, with
// its Done and Cancel buttons. Its keys never reach the editor's shortcuts.
import { useEffect, useRef, type CSSProperties, type KeyboardEvent, type RefObject } from 'react';
import type { TextEdit } from './editorState';

/** Where the overlay is on screen and how many CSS pixels one image pixel takes. */
export interface OverlayPlacement {
  readonly left: number;
  readonly top: number;
  readonly scaleX: number;
  readonly scaleY: number;
}

export interface TextEditFieldProps {
  edit: TextEdit;
  /** In image pixels. */
  fontSize: number;
  fontFamily: string;
  bold: boolean;
  italic: boolean;
  underline: boolean;
  highlightBg: boolean;
  placement: OverlayPlacement;
  fieldRef?: RefObject<HTMLTextAreaElement | null>;
  onChange: (value: string) => void;
  onCommit: () => void;
  onCancel: () => void;
}

const buttonStyle: CSSProperties = {
  border: 'none',
  borderRadius: 4,
  padding: '3px 8px',
  fontSize: 12,
  cursor: 'pointer',
};

export function TextEditField(props: TextEditFieldProps) {
  const { edit, placement } = props;
  const ownRef = useRef<HTMLTextAreaElement | null>(null);
  const ref = props.fieldRef ?? ownRef;
  const bubble = edit.bubble;
  const cssFontSize = props.fontSize * placement.scaleY;

  useEffect(() => {
    ref.current?.focus();
  }, [ref]);

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    e.stopPropagation();
    if (e.key === 'Enter' && !e.shiftKey) {
      e.preventDefault();
      props.onCommit();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      props.onCancel();
    }
  };

  const fieldStyle: CSSProperties = {
    display: 'block',
    boxSizing: 'border-box',
    fontSize: cssFontSize,
    fontFamily: props.fontFamily,
    fontWeight: props.bold ? 700 : 400,
    fontStyle: props.italic ? 'italic' : 'normal',
    textDecoration: props.underline ? 'underline' : 'none',
    lineHeight: 1.2,
    color: '#111',
    background: props.highlightBg ? '#fef08a' : '#ffffff',
    border: '3px solid #3b82f6',
    borderRadius: 4,
    padding: '6px 8px',
    minWidth: 140,
    minHeight: cssFontSize + 16,
    resize: 'none',
    overflow: 'hidden',
    outline: 'none',
    ...(bubble
      ? { width: Math.max(80, (bubble.w - 20) * placement.scaleX), whiteSpace: 'pre-wrap' }
      : { whiteSpace: 'pre' }),
  };

  return (
    <div
      data-part="text-edit"
      style={{
        position: 'fixed',
        left: placement.left + edit.x * placement.scaleX,
        top: placement.top + edit.y * placement.scaleY,
        zIndex: 50,
      }}
      onMouseDown={(e) => e.stopPropagation()}
    >
      <textarea
        ref={ref}
        value={edit.value}
        rows={bubble ? 2 : 1}
        wrap={bubble ? 'soft' : 'off'}
        placeholder={bubble ? 'Type inside the bubble…' : 'Type your text…'}
        spellCheck={false}
        style={fieldStyle}
        onChange={(e) => props.onChange(e.target.value)}
        onKeyDown={onKeyDown}
      />
      <div style={{ display: 'flex', alignItems: 'center', gap: 6, marginTop: 4, fontFamily: 'system-ui, sans-serif' }}>
        <button type="button" style={{ ...buttonStyle, background: '#3b82f6', color: '#fff' }} onClick={props.onCommit}>
          ✓ Done
        </button>
        <button type="button" style={{ ...buttonStyle, background: '#2a2a2a', color: '#ccc' }} onClick={props.onCancel}>
          ✕ Cancel
        </button>
        <span style={{ fontSize: 11, color: '#9ca3af', whiteSpace: 'nowrap' }}>
          Enter ↵ · Shift+Enter newline · Esc cancel
        </span>
      </div>
    </div>
  );
}
