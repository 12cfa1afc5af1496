// Tooltips for the title attributes of a page, drawn in the page itself: a
// small box under the element (over it when there is no room below), kept
// inside the window and letting the pointer through, so it never takes a
// click meant for what it covers. The native side shows no tooltips of its
// own for the web views.

export const TOOLTIP_DELAY_MS = 600;
const GAP_PX = 5;
const MARGIN_PX = 4;
/** A window narrower than this (the panel's collapsed strip) has no room for one. */
const NARROWEST_WINDOW_PX = 80;

const TIP_STYLE: Partial<CSSStyleDeclaration> = {
  position: 'fixed',
  zIndex: '2147483647',
  pointerEvents: 'none',
  boxSizing: 'border-box',
  maxWidth: `calc(100vw - ${2 * MARGIN_PX}px)`,
  padding: '3px 6px',
  borderRadius: '4px',
  border: '1px solid #444',
  background: '#111',
  color: '#e5e7eb',
  font: '11px/1.25 system-ui, -apple-system, sans-serif',
  whiteSpace: 'pre-line',
  overflowWrap: 'anywhere',
};

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** Where the box of a tooltip of `tip` size goes for an element at `anchor` in a viewport. */
export function tooltipPlace(anchor: Box, tip: { width: number; height: number }, viewport: { width: number; height: number }) {
  const most = (room: number, size: number) => Math.max(MARGIN_PX, room - size - MARGIN_PX);
  const left = Math.min(Math.max(MARGIN_PX, anchor.left + anchor.width / 2 - tip.width / 2), most(viewport.width, tip.width));
  let top = anchor.top + anchor.height + GAP_PX;
  if (top + tip.height > viewport.height - MARGIN_PX) top = anchor.top - GAP_PX - tip.height;
  return { left, top: Math.min(Math.max(MARGIN_PX, top), most(viewport.height, tip.height)) };
}

/** Starts showing title tooltips in the document; answers the function that stops it. */
export function installTitleTooltips(doc: Document = document): () => void {
  const win = doc.defaultView ?? window;
  let over: Element | null = null;
  // After a press or a key, the element under the pointer shows no tooltip
  // until the pointer has left it.
  let quiet: Element | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let tip: HTMLDivElement | null = null;

  const hide = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    tip?.remove();
    tip = null;
  };

  const show = () => {
    timer = null;
    const title = over?.getAttribute('title')?.trim();
    if (!over || !title || !over.isConnected || win.innerWidth < NARROWEST_WINDOW_PX) return;
    tip = doc.createElement('div');
    tip.setAttribute('role', 'tooltip');
    tip.className = 'ov-title-tip';
    Object.assign(tip.style, TIP_STYLE);
    tip.textContent = title;
    tip.style.left = '0px';
    tip.style.top = '0px';
    doc.body.appendChild(tip);
    const anchor = over.getBoundingClientRect();
    const size = tip.getBoundingClientRect();
    const place = tooltipPlace(anchor, size, { width: win.innerWidth, height: win.innerHeight });
    tip.style.left = `${Math.round(place.left)}px`;
    tip.style.top = `${Math.round(place.top)}px`;
  };

  const onOver = (e: Event) => {
    const el = e.target instanceof Element ? e.target.closest('[title]') : null;
    if (el === over) return;
    hide();
    over = el;
    if (el !== quiet) quiet = null;
    if (el && el !== quiet && el.getAttribute('title')?.trim()) timer = setTimeout(show, TOOLTIP_DELAY_MS);
  };
  const onOut = (e: Event) => {
    const to = (e as MouseEvent).relatedTarget;
    if (over && !(to instanceof Node && over.contains(to))) {
      hide();
      over = null;
      quiet = null;
    }
  };
  const silence = () => {
    hide();
    quiet = over;
  };

  doc.addEventListener('mouseover', onOver, true);
  doc.addEventListener('mouseout', onOut, true);
  for (const type of ['mousedown', 'keydown', 'wheel', 'scroll']) doc.addEventListener(type, silence, true);
  win.addEventListener('blur', hide);
  return () => {
    hide();
    doc.removeEventListener('mouseover', onOver, true);
    doc.removeEventListener('mouseout', onOut, true);
    for (const type of ['mousedown', 'keydown', 'wheel', 'scroll']) doc.removeEventListener(type, silence, true);
    win.removeEventListener('blur', hide);
  };
}
