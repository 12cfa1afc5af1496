// The editor's save dialog: pick one of the user's pouchels (the active one
// preselected) and a file name, or browse for any folder. It reads the store
// file each time it opens and never writes it.
import { useEffect, useRef, useState, type CSSProperties } from 'react';
import type { Pouchel } from '../../data/appData';
import { TooltipButton } from '../editor/TooltipButton';
import { renderFolderIcon } from '../../folderIcons/renderFolderIcon';
import { nameSelectionEnd } from './names';
import { NO_TARGETS, loadSaveTargets, pouchelIcon, type SaveTargets } from './saveTargets';

export interface SaveScreenshotDialogProps {
  defaultFilename: string;
  onConfirm: (folderPath: string, filename: string) => void;
  onBrowse: (folderPath: string | null) => void;
  onCancel: () => void;
  saving?: boolean;
}

/** Delay before the name field takes the focus once the pouchels are loaded. */
const FOCUS_DELAY_MS = 60;

const backdropStyle: CSSProperties = {
  position: 'fixed',
  inset: 0,
  background: 'rgba(0,0,0,0.75)',
  display: 'flex',
  alignItems: 'center',
  justifyContent: 'center',
  zIndex: 100,
  fontFamily: 'system-ui, sans-serif',
};

const panelStyle: CSSProperties = {
  width: 430,
  maxWidth: 'calc(100vw - 24px)',
  boxSizing: 'border-box',
  background: '#111',
  border: '1px solid #252525',
  borderRadius: 10,
  color: '#e5e7eb',
  display: 'flex',
  flexDirection: 'column',
  overflow: 'hidden',
  boxShadow: '0 20px 50px rgba(0,0,0,0.6)',
};

const footerButton: CSSProperties = {
  border: '1px solid #333',
  borderRadius: 6,
  padding: '6px 12px',
  fontSize: 12,
  background: '#1f1f1f',
  color: '#ccc',
  cursor: 'pointer',
};

function FloppyIcon() {
  return (
    <svg viewBox="0 0 24 24" width={16} height={16} fill="none" stroke="currentColor" strokeWidth={1.8} strokeLinejoin="round">
      <path d="M4 3 H17 L21 7 V20 C21 20.6 20.6 21 20 21 H4 C3.4 21 3 20.6 3 20 V4 C3 3.4 3.4 3 4 3 Z" />
      <path d="M7 3 V8 H15 V3" />
      <rect x={7} y={13} width={10} height={8} />
    </svg>
  );
}

interface RowProps {
  pouchel: Pouchel;
  icon: string;
  active: boolean;
  selected: boolean;
  onSelect: () => void;
}

function PouchelRow({ pouchel, icon, active, selected, onSelect }: RowProps) {
  const [hover, setHover] = useState(false);
  return (
    <div
      role="option"
      aria-selected={selected}
      onClick={onSelect}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      style={{
        display: 'flex',
        alignItems: 'center',
        gap: 10,
        padding: '7px 12px 7px 9px',
        cursor: 'pointer',
        borderLeft: selected ? '3px solid #3b82f6' : '3px solid transparent',
        background: selected ? '#182f52' : hover ? '#1a1a1a' : 'transparent',
      }}
    >
      <span data-part="pouchel-icon" style={{ fontSize: 17, width: 20, textAlign: 'center', flexShrink: 0 }}>
        {renderFolderIcon(icon)}
      </span>
      <span style={{ display: 'flex', flexDirection: 'column', minWidth: 0, flex: 1 }}>
        <span style={{ display: 'flex', alignItems: 'center', gap: 6, minWidth: 0 }}>
          <span
            style={{
              fontSize: 13,
              fontWeight: selected ? 700 : 400,
              overflow: 'hidden',
              textOverflow: 'ellipsis',
              whiteSpace: 'nowrap',
            }}
          >
            {pouchel.name}
          </span>
          {active && (
            <span
              style={{
                fontSize: 9,
                textTransform: 'uppercase',
                letterSpacing: 0.5,
                padding: '1px 5px',
                borderRadius: 4,
                background: '#1e3a8a',
                color: '#93c5fd',
                flexShrink: 0,
              }}
            >
              active
            </span>
          )}
        </span>
        <span style={{ fontSize: 10.5, color: '#777', overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
          {pouchel.path}
        </span>
      </span>
      {selected && <span style={{ color: '#3b82f6', fontSize: 13 }}>✓</span>}
    </div>
  );
}

export function SaveScreenshotDialog({ defaultFilename, onConfirm, onBrowse, onCancel, saving = false }: SaveScreenshotDialogProps) {
  const [targets, setTargets] = useState<SaveTargets>(NO_TARGETS);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [filename, setFilename] = useState(defaultFilename);
  const [loading, setLoading] = useState(true);
  const [nameFocused, setNameFocused] = useState(false);
  const nameRef = useRef<HTMLInputElement | null>(null);
  const backdropDown = useRef(false);

  useEffect(() => {
    let live = true;
    void loadSaveTargets().then((loaded) => {
      if (!live) return;
      setTargets(loaded);
      setSelectedId(loaded.selectedId);
      setLoading(false);
    });
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    if (loading) return;
    const timer = setTimeout(() => {
      const field = nameRef.current;
      if (!field) return;
      field.focus();
      field.setSelectionRange(0, nameSelectionEnd(field.value));
    }, FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, [loading]);

  const selected = targets.pouchels.find((p) => p.id === selectedId) ?? null;
  const canSave = selected !== null && !saving;

  const latest = useRef({ confirm: () => {}, onCancel });
  latest.current.onCancel = onCancel;
  latest.current.confirm = () => {
    if (!selected || saving) return;
    onConfirm(selected.path, filename.trim() || defaultFilename);
  };

  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        latest.current.onCancel();
      } else if (e.key === 'Enter' && !(e.target instanceof HTMLButtonElement)) {
        e.preventDefault();
        latest.current.confirm();
      }
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, []);

  let list;
  if (loading) {
    list = <div style={{ padding: 14, fontSize: 12, color: '#888' }}>Loading folders…</div>;
  } else if (targets.pouchels.length === 0) {
    list = (
      <div style={{ padding: 14, fontSize: 12, color: '#888', lineHeight: 1.5 }}>
        No pouchels configured yet.
        <br />
        Use <b>Browse…</b> to pick any folder.
      </div>
    );
  } else {
    list = targets.pouchels.map((p) => (
      <PouchelRow
        key={p.id}
        pouchel={p}
        icon={pouchelIcon(p, targets.folderIcon)}
        active={p.id === targets.activeId}
        selected={p.id === selectedId}
        onSelect={() => setSelectedId(p.id)}
      />
    ));
  }

  return (
    <div
      data-part="save-dialog-backdrop"
      style={backdropStyle}
      onMouseDown={(e) => {
        backdropDown.current = e.target === e.currentTarget;
      }}
      onClick={(e) => {
        if (e.target === e.currentTarget && backdropDown.current) onCancel();
        backdropDown.current = false;
      }}
    >
      <div role="dialog" aria-label="Save Screenshot" style={panelStyle}>
        <div style={{ display: 'flex', alignItems: 'center', gap: 8, padding: '12px 14px', fontSize: 14, fontWeight: 600, borderBottom: '1px solid #252525' }}>
          <FloppyIcon />
          Save Screenshot
        </div>
        <div role="listbox" aria-label="Pouchels" style={{ maxHeight: 280, overflowY: 'auto', padding: '4px 0' }}>
          {list}
        </div>
        <div style={{ padding: '10px 14px', borderTop: '1px solid #252525' }}>
          <label
            htmlFor="ov-save-filename"
            style={{ display: 'block', fontSize: 10, letterSpacing: 0.6, textTransform: 'uppercase', color: '#888', marginBottom: 5 }}
          >
            Filename
          </label>
          <input
            id="ov-save-filename"
            ref={nameRef}
            type="text"
            value={filename}
            spellCheck={false}
            onChange={(e) => setFilename(e.target.value)}
            onFocus={() => setNameFocused(true)}
            onBlur={() => setNameFocused(false)}
            style={{
              width: '100%',
              boxSizing: 'border-box',
              padding: '7px 9px',
              fontSize: 13,
              background: '#0b0b0b',
              color: '#e5e7eb',
              border: `1px solid ${nameFocused ? '#3b82f6' : '#333'}`,
              borderRadius: 6,
              outline: 'none',
            }}
          />
        </div>
        <div style={{ display: 'flex', alignItems: 'center', gap: 8, padding: '10px 14px 14px' }}>
          <TooltipButton
            title="Save to any folder using the system file picker"
            style={footerButton}
            onClick={() => onBrowse(selected ? selected.path : null)}
          >
            Browse…
          </TooltipButton>
          <span style={{ flex: 1 }} />
          <button type="button" style={footerButton} onClick={onCancel}>
            Cancel
          </button>
          <button
            type="button"
            disabled={!canSave}
            onClick={() => latest.current.confirm()}
            style={{
              ...footerButton,
              border: 'none',
              fontWeight: 600,
              background: canSave ? '#2563eb' : '#192a4a',
              color: canSave ? '#ffffff' : '#415a80',
              cursor: canSave ? 'pointer' : 'not-allowed',
            }}
          >
            {saving ? 'Saving…' : 'Save'}
          </button>
        </div>
      </div>
    </div>
  );
}
