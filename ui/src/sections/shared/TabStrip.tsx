// A horizontally scrolling strip of tabs (note tabs, terminal tabs): select,
// close, optionally rename, and reorder by pointer drag, then the "+" button;
// the owner's tools stand pinned at the right end.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { placeholderSlot } from './reorder';
import { usePointerReorder } from './usePointerReorder';
import './tabStrip.css';

export interface StripTab {
  id: string;
  name: string;
}

export interface TabStripProps<T extends StripTab> {
  tabs: readonly T[];
  currentId: string | undefined;
  /** Prefix of the test ids: "note" gives "note-tab", "note-tab-close"... */
  testIdPrefix: string;
  onSelect: (id: string) => void;
  onClose: (id: string) => void;
  onReorder: (tabs: T[]) => void;
  onAdd: () => void;
  addTitle: string;
  /** Given, a double-click on a tab edits its name. */
  onRename?: (id: string, text: string) => void;
  /** Look of the drop placeholder before a tab and at the strip's end. */
  placeholderStyle: (at: 'before' | 'end') => CSSProperties;
  /** The owner's tools at the right end. */
  tools?: ReactNode;
  className?: string;
}

export function TabStrip<T extends StripTab>(props: TabStripProps<T>) {
  const { tabs, currentId, testIdPrefix: tid } = props;
  const [rename, setRenameState] = useState<{ id: string; text: string } | null>(null);
  const renameRef = useRef(rename);
  const setRename = (next: { id: string; text: string } | null) => {
    renameRef.current = next;
    setRenameState(next);
  };
  const renameInput = useRef<HTMLInputElement>(null);
  // A drag ends with a release; the click that may follow must not select.
  const suppressClick = useRef(false);

  const reorder = usePointerReorder<T>({
    axis: 'x',
    threshold: 'distance',
    itemAttr: 'data-tabid',
    items: tabs,
    idOf: (t) => t.id,
    nameOf: (t) => t.name,
    onClick: (id) => props.onSelect(id),
    onCancelPress: (id) => props.onSelect(id),
    onReorder: (next) => {
      suppressClick.current = true;
      setTimeout(() => (suppressClick.current = false), 0);
      props.onReorder(next);
    },
  });

  // Where the tabs are scrolled, as fractions of their whole width; null
  // when they all fit.
  const [position, setPosition] = useState<{ left: number; width: number } | null>(null);
  const measure = useCallback(() => {
    const strip = reorder.containerRef.current;
    if (!strip || strip.scrollWidth <= strip.clientWidth + 1) {
      setPosition(null);
      return;
    }
    setPosition({ left: strip.scrollLeft / strip.scrollWidth, width: strip.clientWidth / strip.scrollWidth });
  }, [reorder.containerRef]);
  // The current tab in view, by scrolling the strip only (never the panel
  // around it).
  const keepCurrentInView = useCallback(() => {
    const strip = reorder.containerRef.current;
    const tab = Array.from(strip?.querySelectorAll<HTMLElement>('[data-tabid]') ?? []).find(
      (el) => el.dataset.tabid === currentId,
    );
    if (strip && tab) {
      // The strip is the tabs' offset parent: these are scroll-independent.
      const left = tab.offsetLeft;
      const right = left + tab.offsetWidth;
      if (left < strip.scrollLeft) strip.scrollLeft = left;
      else if (right > strip.scrollLeft + strip.clientWidth) strip.scrollLeft = right - strip.clientWidth;
    }
    measure();
  }, [reorder.containerRef, currentId, measure]);
  const keepRef = useRef(keepCurrentInView);
  keepRef.current = keepCurrentInView;
  // A drag hides its tab and adds a placeholder: the strip holds still then.
  const dragging = useRef(false);
  dragging.current = reorder.drag !== null;

  useEffect(() => {
    const strip = reorder.containerRef.current;
    if (!strip) return;
    // The wheel scrolls the tabs sideways (not passive: the page must not scroll).
    const onWheel = (e: WheelEvent) => {
      const delta = Math.abs(e.deltaX) > Math.abs(e.deltaY) ? e.deltaX : e.deltaY;
      if (delta === 0 || strip.scrollWidth <= strip.clientWidth) return;
      e.preventDefault();
      strip.scrollLeft += delta;
    };
    strip.addEventListener('wheel', onWheel, { passive: false });
    strip.addEventListener('scroll', measure);
    return () => {
      strip.removeEventListener('wheel', onWheel);
      strip.removeEventListener('scroll', measure);
    };
  }, [reorder.containerRef, measure]);

  // It stays in view when it changes, when tabs come or go, and when the
  // strip or any tab changes size (the panel's width, its text size).
  useLayoutEffect(() => keepCurrentInView(), [keepCurrentInView, tabs.length]);
  const tabIds = tabs.map((t) => t.id).join('\n');
  useEffect(() => {
    const strip = reorder.containerRef.current;
    if (!strip || typeof ResizeObserver === 'undefined') return;
    const resized = new ResizeObserver(() => (dragging.current ? measure() : keepRef.current()));
    resized.observe(strip);
    strip.querySelectorAll('[data-tabid]').forEach((tab) => resized.observe(tab));
    return () => resized.disconnect();
  }, [reorder.containerRef, measure, tabIds]);

  useEffect(() => {
    if (!rename) return;
    renameInput.current?.focus();
    renameInput.current?.select();
  }, [rename?.id]);

  const commitRename = () => {
    const current = renameRef.current;
    if (!current) return;
    setRename(null);
    props.onRename?.(current.id, current.text);
  };

  const drag = reorder.drag;
  const draggedIdx = drag ? tabs.findIndex((t) => t.id === drag.id) : -1;
  const slot = drag ? placeholderSlot(drag.dropIdx, draggedIdx, tabs.length) : null;
  const placeholder = (at: 'before' | 'end') =>
    drag && (
      <span
        key="placeholder"
        className="ov-tab ov-tab--placeholder"
        data-testid={`${tid}-tab-placeholder`}
        style={props.placeholderStyle(at)}
      >
        <span className="ov-tab__name">{drag.name}</span>
      </span>
    );

  const stop = (e: { stopPropagation: () => void }) => e.stopPropagation();
  const items: ReactNode[] = [];
  tabs.forEach((tab, index) => {
    if (slot === index) items.push(placeholder('before'));
    const current = tab.id === currentId;
    const renaming = rename?.id === tab.id;
    items.push(
      <span
        key={tab.id}
        className={`ov-tab${current ? ' is-current' : ''}`}
        data-tabid={tab.id}
        data-testid={`${tid}-tab`}
        data-current={current ? 'true' : 'false'}
        title={tab.name}
        style={drag?.id === tab.id ? { display: 'none' } : undefined}
        onPointerDown={(e) => {
          if (renameRef.current?.id === tab.id) return;
          reorder.onItemPointerDown(e, tab.id);
        }}
        onClick={() => {
          if (suppressClick.current || renaming) return;
          props.onSelect(tab.id);
        }}
        onDoubleClick={() => {
          if (props.onRename && !renaming) setRename({ id: tab.id, text: tab.name });
        }}
      >
        {renaming ? (
          <input
            ref={renameInput}
            className="ov-field ov-tab__rename"
            data-testid={`${tid}-tab-rename-input`}
            value={rename.text}
            onChange={(e) => setRename({ id: tab.id, text: e.target.value })}
            onBlur={commitRename}
            onPointerDown={stop}
            onClick={stop}
            onDoubleClick={stop}
            onKeyDown={(e) => {
              e.stopPropagation();
              if (e.key === 'Enter') {
                e.preventDefault();
                commitRename();
              } else if (e.key === 'Escape') {
                e.preventDefault();
                setRename(null);
              }
            }}
          />
        ) : (
          <span className="ov-tab__name">{tab.name}</span>
        )}
        {tabs.length > 1 && (
          <button
            type="button"
            className="ov-tab__close"
            data-testid={`${tid}-tab-close`}
            aria-label={`Close ${tab.name}`}
            onPointerDown={stop}
            onClick={(e) => {
              e.stopPropagation();
              props.onClose(tab.id);
            }}
          >
            ×
          </button>
        )}
      </span>,
    );
  });
  if (slot === 'end') items.push(placeholder('end'));

  return (
    <div className={`ov-tabstrip ${props.className ?? ''}`}>
      <div className="ov-tabstrip__scroller">
        <div
          ref={reorder.containerRef}
          className="ov-tabstrip__tabs"
          data-testid={`${tid}-tabstrip`}
          {...reorder.containerHandlers}
        >
          {items}
        </div>
        {position && (
          <div
            className="ov-tabstrip__position"
            data-testid={`${tid}-tabstrip-position`}
            style={{ left: `${position.left * 100}%`, width: `${position.width * 100}%` }}
          />
        )}
      </div>
      {/* Outside the scrolling tabs, so it is always in view. */}
      <button
        type="button"
        className="ov-btn ov-tabstrip__add"
        data-testid={`${tid}-tab-add`}
        title={props.addTitle}
        onClick={props.onAdd}
      >
        +
      </button>
      {props.tools && <div className="ov-tabstrip__tools">{props.tools}</div>}
      {drag &&
        createPortal(
          <div
            className="ov-ghost ov-tab-ghost"
            data-testid={`${tid}-tab-ghost`}
            style={{ left: drag.x - drag.grabOffsetX, top: drag.y - drag.grabOffsetY }}
          >
            {drag.name}
          </div>,
          document.body,
        )}
    </div>
  );
}
