// The linked folders section: link, create, rename, re-icon, reorder, re-link
// and remove pouchels, open their folders, and copy files dropped from the
// system into them. The list belongs to the panel; every change is reported
// through the two change callbacks.
import { useCallback, useEffect, useRef, useState, type MouseEvent as ReactMouseEvent, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { randomId, type Pouchel } from '../data/appData';
import { pouchelIconCode, renderFolderIcon } from '../folderIcons';
import { copyIntoFolder, createFolder, isDirectory, openFolder, pathExists, pickFolder } from '../native/commands';
import { onDragDropEvent, type DragDropEvent } from '../native/dragDrop';
import { useTheme } from '../theme/ThemeContext';
import { AddArea, type AddMode } from './pouchels/AddArea';
import { dropHit, NO_HIT, toPagePoint, type Box, type DropHit } from './pouchels/dropTarget';
import { dropFiles } from './pouchels/fileDrop';
import { PouchelMenu } from './pouchels/PouchelMenu';
import { PouchelRow } from './pouchels/PouchelRow';
import { PouchelsHeader } from './pouchels/PouchelsHeader';
import {
  folderNameProblem,
  joinPath,
  pouchelForFolder,
  relinkPouchel,
  removePouchel,
  renamePouchel,
  setPouchelIcon,
} from './pouchels/pouchelList';
import { pouchelRowLook } from './pouchels/rowStyle';
import { useMissingFolders } from './pouchels/useMissingFolders';
import { isTextField } from './shared/keys';
import { placeholderSlot } from './shared/reorder';
import { sectionColorVars } from './shared/themeColors';
import { usePointerReorder } from './shared/usePointerReorder';
import './shared/sections.css';
import './pouchels/pouchels.css';

export interface PouchelsSectionProps {
  pouchels: Pouchel[];
  activePouchelId: string | null;
  onPouchelsChange: (pouchels: Pouchel[]) => void;
  onActiveChange: (id: string | null) => void;
  folderIcon?: string;
}

/** Two presses on the same row closer than this open its folder. */
export const OPEN_CLICK_MS = 400;

interface FileDrag {
  over: boolean;
  rowId: string | null;
  onAddBtn: boolean;
}

const NO_FILE_DRAG: FileDrag = { over: false, rowId: null, onAddBtn: false };

const boxOf = (el: Element): Box => {
  const r = el.getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
};

const logError = (...args: unknown[]) => console.error(...args);

export function PouchelsSection(props: PouchelsSectionProps) {
  const { pouchels, activePouchelId } = props;
  const { theme } = useTheme();
  const folderIcon = props.folderIcon ?? '📁';

  // The newest values, for handlers registered once and for async answers.
  const latest = useRef(props);
  latest.current = props;

  const [addMode, setAddMode] = useState<AddMode>('button');
  const [rename, setRenameState] = useState<{ id: string; text: string } | null>(null);
  const renameRef = useRef(rename);
  const setRename = (next: { id: string; text: string } | null) => {
    renameRef.current = next;
    setRenameState(next);
  };
  const [menuId, setMenuId] = useState<string | null>(null);
  const [showIcons, setShowIcons] = useState(false);
  const [fileDrag, setFileDrag] = useState<FileDrag>(NO_FILE_DRAG);
  const lastClick = useRef<{ id: string; time: number } | null>(null);
  const lastOpen = useRef<{ id: string; time: number } | null>(null);

  const listRef = useRef<HTMLDivElement | null>(null);
  const addButtonRef = useRef<HTMLButtonElement | null>(null);
  const headerRef = useRef<HTMLDivElement | null>(null);
  const menuRef = useRef<HTMLDivElement | null>(null);

  const { missing, forget } = useMissingFolders(pouchels, pathExists);
  const missingRef = useRef(missing);
  missingRef.current = missing;

  const change = (list: Pouchel[]) => latest.current.onPouchelsChange(list);
  const newest = () => latest.current.pouchels;

  const closeMenu = useCallback(() => {
    setMenuId(null);
    setShowIcons(false);
  }, []);

  const open = (pouchel: Pouchel) => {
    lastOpen.current = { id: pouchel.id, time: Date.now() };
    openFolder(pouchel.path).catch(() => {
      // Nothing is shown when the folder cannot be opened.
    });
  };

  // A press released without a drag: the first click activates, a second
  // one on the same row within 400 ms opens its folder.
  const clickRow = (id: string) => {
    const pouchel = newest().find((p) => p.id === id);
    if (!pouchel || missingRef.current.has(id)) return;
    const now = Date.now();
    const last = lastClick.current;
    if (last && last.id === id && now - last.time < OPEN_CLICK_MS) {
      lastClick.current = null;
      open(pouchel);
      return;
    }
    latest.current.onActiveChange(id);
    lastClick.current = { id, time: now };
  };

  // The double-click event opens the folder too, unless the second press of
  // the same double-click has just opened it.
  const doubleClickRow = (pouchel: Pouchel) => {
    if (missingRef.current.has(pouchel.id)) return;
    const opened = lastOpen.current;
    if (opened && opened.id === pouchel.id && Date.now() - opened.time < OPEN_CLICK_MS) return;
    open(pouchel);
  };

  const reorder = usePointerReorder<Pouchel>({
    axis: 'y',
    threshold: 'vertical',
    itemAttr: 'data-pouchelid',
    items: pouchels,
    idOf: (p) => p.id,
    nameOf: (p) => p.name,
    onClick: clickRow,
    onReorder: change,
  });

  const remove = (id: string) => {
    change(removePouchel(newest(), id));
    if (latest.current.activePouchelId === id) latest.current.onActiveChange(null);
  };

  const relink = async (id: string) => {
    const path = await pickFolder();
    if (path === null) return;
    change(relinkPouchel(newest(), id, path));
    forget(id);
  };

  const commitRename = () => {
    const current = renameRef.current;
    if (!current) return;
    setRename(null);
    const next = renamePouchel(newest(), current.id, current.text);
    if (next) change(next);
  };

  const addAndActivate = (pouchel: Pouchel) => {
    change([...newest(), pouchel]);
    latest.current.onActiveChange(pouchel.id);
  };

  const link = async () => {
    const path = await pickFolder();
    if (path === null) return;
    addAndActivate(pouchelForFolder(path, randomId()));
    setAddMode('button');
  };

  const create = async (typed: string): Promise<'done' | 'keep'> => {
    const name = typed.trim();
    if (name === '') return 'keep';
    const problem = folderNameProblem(name);
    if (problem !== null) {
      console.error('Failed to create folder:', problem);
      return 'keep';
    }
    const parent = await pickFolder();
    if (parent === null) return 'keep';
    const path = joinPath(parent, name);
    try {
      await createFolder(path);
      addAndActivate({ id: randomId(), name, path });
    } catch (error) {
      console.error('Failed to create folder:', error);
    }
    setAddMode('button');
    return 'done';
  };

  // Files dragged from the system: one subscription for the section's life.
  useEffect(() => {
    const hitAt = (position: { x: number; y: number } | undefined): DropHit => {
      if (!position) return NO_HIT;
      const point = toPagePoint(position, window.devicePixelRatio);
      const rows = Array.from(listRef.current?.querySelectorAll('[data-pouchelid]') ?? [])
        .map((el) => ({ id: el.getAttribute('data-pouchelid')!, box: boxOf(el) }))
        .filter((row) => row.box.right > row.box.left || row.box.bottom > row.box.top);
      const add = addButtonRef.current ? boxOf(addButtonRef.current) : null;
      return dropHit(point, rows, add);
    };
    const handle = (event: DragDropEvent) => {
      switch (event.type) {
        case 'enter':
        case 'over': {
          const hit = event.position ? hitAt(event.position) : null;
          setFileDrag((cur) => (hit ? { over: true, rowId: hit.pouchelId, onAddBtn: hit.onAddBtn } : { ...cur, over: true }));
          break;
        }
        case 'leave':
          setFileDrag(NO_FILE_DRAG);
          break;
        case 'drop': {
          const hit = hitAt(event.position);
          setFileDrag(NO_FILE_DRAG);
          void dropFiles(event.paths, hit.pouchelId, {
            getPouchels: () => latest.current.pouchels,
            getActiveId: () => latest.current.activePouchelId,
            onPouchelsChange: (list) => latest.current.onPouchelsChange(list),
            onActiveChange: (id) => latest.current.onActiveChange(id),
            newId: randomId,
            commands: { isDirectory, copyIntoFolder },
            logError,
          });
          break;
        }
      }
    };
    let stop: (() => void) | null = null;
    let gone = false;
    onDragDropEvent(handle).then(
      (unlisten) => {
        if (gone) unlisten();
        else stop = unlisten;
      },
      () => {
        // Without the subscription, dropped files are ignored.
      },
    );
    return () => {
      gone = true;
      stop?.();
    };
  }, []);

  // The Delete key removes the active pouchel, unless a text field has it.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Delete' || renameRef.current || isTextField(e.target)) return;
      const id = latest.current.activePouchelId;
      if (id === null || !latest.current.pouchels.some((p) => p.id === id)) return;
      remove(id);
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, []); // `remove` reads only the newest values.

  // The context menu closes on any press elsewhere, except on pouchel rows
  // and a right-click on the header.
  useEffect(() => {
    if (menuId === null) return;
    const onDown = (e: MouseEvent) => {
      const target = e.target as Element | null;
      if (!target || !(target instanceof Element)) return closeMenu();
      if (menuRef.current?.contains(target)) return;
      if (target.closest('[data-pouchelid]')) return;
      if (e.button === 2 && headerRef.current?.contains(target)) return;
      closeMenu();
    };
    document.addEventListener('mousedown', onDown, true);
    return () => document.removeEventListener('mousedown', onDown, true);
  }, [menuId, closeMenu]);

  const onRowContextMenu = (e: ReactMouseEvent, id: string) => {
    e.preventDefault();
    if (menuId === id) closeMenu();
    else {
      setMenuId(id);
      setShowIcons(false);
    }
  };

  const drag = reorder.drag;
  const draggedIdx = drag ? pouchels.findIndex((p) => p.id === drag.id) : -1;
  const slot = drag ? placeholderSlot(drag.dropIdx, draggedIdx, pouchels.length) : null;

  const placeholder = (iconCode: string) =>
    drag && (
      <div className="pouchel-placeholder" data-testid="pouchel-placeholder" key="placeholder">
        <span className="pouchel-row__icon" aria-hidden="true">
          {renderFolderIcon(iconCode)}
        </span>
        <span className="pouchel-placeholder__name">{drag.name}</span>
      </div>
    );

  const rows: ReactNode[] = [];
  pouchels.forEach((pouchel, index) => {
    const iconCode = pouchelIconCode(pouchel.icon, folderIcon);
    if (slot === index) rows.push(placeholder(iconCode));
    const isMissing = missing.has(pouchel.id);
    const active = pouchel.id === activePouchelId;
    const hidden = drag?.id === pouchel.id;
    rows.push(
      <PouchelRow
        key={pouchel.id}
        pouchel={pouchel}
        iconCode={iconCode}
        look={pouchelRowLook(theme, index, {
          active,
          missing: isMissing,
          fileDragOver: fileDrag.rowId === pouchel.id,
        })}
        active={active}
        missing={isMissing}
        hidden={hidden}
        menuOpen={menuId === pouchel.id}
        renameText={rename?.id === pouchel.id ? rename.text : null}
        onPointerDown={(e) => {
          if (renameRef.current) return;
          reorder.onItemPointerDown(e, pouchel.id);
        }}
        onContextMenu={(e) => onRowContextMenu(e, pouchel.id)}
        onOpen={() => doubleClickRow(pouchel)}
        onRelink={() => void relink(pouchel.id)}
        onRenameText={(text) => setRename({ id: pouchel.id, text })}
        onRenameCommit={commitRename}
        onRenameCancel={() => setRename(null)}
      />,
    );
    if (menuId === pouchel.id && !hidden) {
      rows.push(
        <div ref={menuRef} key={`menu-${pouchel.id}`} className="pouchel-menu-host">
          <PouchelMenu
            pouchel={pouchel}
            missing={isMissing}
            showIcons={showIcons}
            onOpen={() => {
              open(pouchel);
              closeMenu();
            }}
            onRename={() => {
              setRename({ id: pouchel.id, text: pouchel.name });
              closeMenu();
            }}
            onShowIcons={setShowIcons}
            onChooseIcon={(icon) => {
              change(setPouchelIcon(newest(), pouchel.id, icon));
              closeMenu();
            }}
            onRelink={() => {
              closeMenu();
              void relink(pouchel.id);
            }}
            onRemove={() => {
              closeMenu();
              remove(pouchel.id);
            }}
          />
        </div>,
      );
    }
  });
  if (slot === 'end') rows.push(placeholder(folderIcon));

  const listClasses = ['ov-scroll', 'pouchels-list'];
  if (fileDrag.over && fileDrag.rowId === null) listClasses.push('is-file-drag');

  return (
    <div className="section pouchels-section ov-section" data-testid="pouchels-section" style={sectionColorVars(theme)}>
      <PouchelsHeader headerRef={headerRef} />
      <div
        ref={(el) => {
          listRef.current = el;
          reorder.containerRef.current = el;
        }}
        className={listClasses.join(' ')}
        data-testid="pouchels-list"
        {...reorder.containerHandlers}
      >
        {pouchels.length === 0 ? (
          <div className="ov-empty pouchels-empty">
            No pouchels yet
            <div className="pouchels-empty__sub">Link or create a folder</div>
          </div>
        ) : (
          rows
        )}
      </div>
      <AddArea
        mode={addMode}
        buttonRef={addButtonRef}
        fileDragOver={fileDrag.onAddBtn}
        onOpenMenu={() => setAddMode('menu')}
        onLink={() => void link()}
        onStartCreate={() => setAddMode('create')}
        onCancel={() => setAddMode('button')}
        onCreate={create}
        onCloseCreate={() => setAddMode('button')}
      />
      {drag &&
        createPortal(
          <div
            className="ov-ghost pouchel-ghost"
            data-testid="pouchel-ghost"
            style={{ top: drag.y - drag.grabOffsetY }}
          >
            {renderFolderIcon(folderIcon)} {drag.name}
          </div>,
          document.body,
        )}
    </div>
  );
}
