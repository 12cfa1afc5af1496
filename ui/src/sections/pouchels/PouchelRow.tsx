// One pouchel row: icon, name and path, the missing-folder mark and its
// re-link button, or the rename box in place of the name.
import { useEffect, useRef, type MouseEvent, type PointerEvent } from 'react';
import type { Pouchel } from '../../data/appData';
import { renderFolderIcon } from '../../folderIcons';
import type { RowLook } from './rowStyle';

export const MISSING_ICON = '⚠️';

export interface PouchelRowProps {
  pouchel: Pouchel;
  iconCode: string;
  look: RowLook;
  active: boolean;
  missing: boolean;
  hidden: boolean;
  menuOpen: boolean;
  renameText: string | null;
  onPointerDown: (e: PointerEvent<HTMLDivElement>) => void;
  onContextMenu: (e: MouseEvent<HTMLDivElement>) => void;
  onOpen: () => void;
  onRelink: () => void;
  onRenameText: (text: string) => void;
  onRenameCommit: () => void;
  onRenameCancel: () => void;
}

export function PouchelRow(props: PouchelRowProps) {
  const { pouchel, look, active, missing, renameText } = props;
  const renaming = renameText !== null;
  const inputRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!renaming) return;
    inputRef.current?.focus();
    inputRef.current?.select();
  }, [renaming]);

  const classes = ['pouchel-row'];
  if (active && !missing) classes.push('is-active');
  if (missing) classes.push('is-missing');
  if (look.isCard) classes.push('is-card');
  if (props.menuOpen) classes.push('has-menu');

  // Clicks and key presses in the rename box stay in it.
  const stop = (e: { stopPropagation: () => void }) => e.stopPropagation();

  return (
    <div
      className={classes.join(' ')}
      data-pouchelid={pouchel.id}
      data-pouchel-id={pouchel.id}
      data-testid="pouchel-row"
      data-active={active ? 'true' : 'false'}
      data-missing={missing ? 'true' : 'false'}
      style={props.hidden ? { ...look.row, display: 'none' } : look.row}
      onPointerDown={props.onPointerDown}
      onContextMenu={props.onContextMenu}
      onDoubleClick={() => {
        if (!renaming) props.onOpen();
      }}
    >
      {active && !missing && <span className="pouchel-row__bar" aria-hidden="true" />}
      <span className="pouchel-row__icon" style={look.icon} aria-hidden="true">
        {missing ? MISSING_ICON : renderFolderIcon(props.iconCode)}
      </span>
      <span className="pouchel-row__texts">
        {renaming ? (
          <input
            ref={inputRef}
            className="ov-field pouchel-row__rename"
            data-testid="pouchel-rename-input"
            value={renameText}
            onChange={(e) => props.onRenameText(e.target.value)}
            onBlur={props.onRenameCommit}
            onPointerDown={stop}
            onClick={stop}
            onDoubleClick={stop}
            onKeyDown={(e) => {
              e.stopPropagation();
              if (e.key === 'Enter') {
                e.preventDefault();
                props.onRenameCommit();
              } else if (e.key === 'Escape') {
                e.preventDefault();
                props.onRenameCancel();
              }
            }}
          />
        ) : (
          <span className="pouchel-row__name-line" title={pouchel.path}>
            <span className="pouchel-row__name" data-testid="pouchel-name" style={look.name}>
              {pouchel.name}
            </span>
            {missing && <span className="pouchel-row__missing">· folder missing</span>}
          </span>
        )}
        <span className="pouchel-row__path" style={look.path}>
          {pouchel.path}
        </span>
      </span>
      {missing && (
        <button
          type="button"
          className="ov-btn pouchel-row__relink"
          data-testid="pouchel-relink"
          title="Re-link to new folder location"
          onPointerDown={stop}
          onClick={(e) => {
            e.stopPropagation();
            props.onRelink();
          }}
        >
          re-link
        </button>
      )}
    </div>
  );
}
