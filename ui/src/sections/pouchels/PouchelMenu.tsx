// A pouchel's context menu, drawn in the list under its row: its entries, or
// the icon grid that "Change Icon ›" shows in their place.
import type { Pouchel } from '../../data/appData';
import { FolderIconGrid } from '../../folderIcons';

export interface PouchelMenuProps {
  pouchel: Pouchel;
  missing: boolean;
  showIcons: boolean;
  onOpen: () => void;
  onRename: () => void;
  onShowIcons: (show: boolean) => void;
  onChooseIcon: (icon: string | undefined) => void;
  onRelink: () => void;
  onRemove: () => void;
}

export function PouchelMenu(props: PouchelMenuProps) {
  const { missing } = props;
  return (
    <div className="pouchel-menu" data-testid="pouchel-context-menu" role="menu">
      {props.showIcons ? (
        <div className="pouchel-menu__icons">
          <FolderIconGrid
            variant="pouchel"
            value={props.pouchel.icon}
            onChoose={props.onChooseIcon}
            onBack={() => props.onShowIcons(false)}
          />
        </div>
      ) : (
        <>
          {!missing && (
            <MenuEntry testId="pouchel-menu-open" onClick={props.onOpen}>
              Open in Explorer
            </MenuEntry>
          )}
          {!missing && (
            <MenuEntry testId="pouchel-menu-rename" onClick={props.onRename}>
              Rename
            </MenuEntry>
          )}
          <MenuEntry testId="pouchel-menu-icon" onClick={() => props.onShowIcons(true)}>
            Change Icon ›
          </MenuEntry>
          {missing && (
            <MenuEntry testId="pouchel-menu-relink" onClick={props.onRelink}>
              Re-link folder
            </MenuEntry>
          )}
          <div className="pouchel-menu__divider" />
          <MenuEntry testId="pouchel-menu-remove" danger onClick={props.onRemove}>
            Remove
          </MenuEntry>
        </>
      )}
    </div>
  );
}

function MenuEntry(props: { testId: string; danger?: boolean; onClick: () => void; children: string }) {
  return (
    <button
      type="button"
      role="menuitem"
      className={`pouchel-menu__entry${props.danger ? ' is-danger' : ''}`}
      data-testid={props.testId}
      onClick={props.onClick}
    >
      {props.children}
    </button>
  );
}
