// The section's header: its label and the paste hint, with the small
// right-click menu that hides or shows the hint.
import { useRef, useState, type RefObject } from 'react';
import { createPortal } from 'react-dom';
import { useOutsidePress } from '../shared/useOutsidePress';
import { pasteKeyLabel, readHintHidden, writeHintHidden } from './pasteHint';

const MENU_WIDTH = 150;

export function PouchelsHeader({ headerRef }: { headerRef: RefObject<HTMLDivElement | null> }) {
  const [hidden, setHidden] = useState(readHintHidden);
  const [menuAt, setMenuAt] = useState<{ x: number; y: number } | null>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const key = pasteKeyLabel();
  useOutsidePress(menuAt !== null, [menuRef], () => setMenuAt(null));

  const toggle = () => {
    const next = !hidden;
    setHidden(next);
    writeHintHidden(next);
    setMenuAt(null);
  };

  return (
    <div
      ref={headerRef}
      className="ov-section__header pouchels-header"
      data-testid="pouchels-header"
      onContextMenu={(e) => {
        e.preventDefault();
        setMenuAt({ x: Math.min(e.clientX, window.innerWidth - MENU_WIDTH), y: e.clientY });
      }}
    >
      <span className="section-label">Pouchels</span>
      {!hidden && (
        <span className="pouchels-header__hint" data-testid="pouchels-paste-hint">
          {key} paste
        </span>
      )}
      {menuAt &&
        createPortal(
          <div
            ref={menuRef}
            className="ov-popover pouchels-hint-menu"
            data-testid="pouchels-hint-menu"
            style={{ left: menuAt.x, top: menuAt.y }}
          >
            <button type="button" className="ov-popover__entry" data-testid="pouchels-hint-toggle" onClick={toggle}>
              {hidden ? `Show ${key} hint` : `Hide ${key} hint`}
            </button>
          </div>,
          document.body,
        )}
    </div>
  );
}
