// The terminal icon grid as a popover by the element that opened it: right
// edges aligned, below it unless the window has too little room left there.
import { useRef, type RefObject } from 'react';
import { createPortal } from 'react-dom';
import { FolderIconGrid } from '../../folderIcons';
import { useOutsidePress } from '../shared/useOutsidePress';

/** Room needed below the element for the popover to open downwards. */
const ROOM_BELOW_PX = 170;
const GAP_PX = 4;

export interface PopoverPlace {
  right: number;
  top?: number;
  bottom?: number;
}

/** Where the popover stands for an element's rectangle in a window of the given size. */
export function popoverPlace(anchor: DOMRect, windowWidth: number, windowHeight: number): PopoverPlace {
  const right = windowWidth - anchor.right;
  if (windowHeight - anchor.bottom < ROOM_BELOW_PX) return { right, bottom: windowHeight - anchor.top + GAP_PX };
  return { right, top: anchor.bottom + GAP_PX };
}

export interface TerminalIconPopoverProps {
  place: PopoverPlace;
  value: string;
  /** The elements that open and close it (the folder button and the folder
   *  label): a press on them does not count as outside, so their own
   *  right-click toggles the popover instead of closing and reopening it. */
  anchorRefs: readonly RefObject<HTMLElement | null>[];
  onChoose: (icon: string) => void;
  onClose: () => void;
}

export function TerminalIconPopover(props: TerminalIconPopoverProps) {
  const ref = useRef<HTMLDivElement>(null);
  useOutsidePress(true, [ref, ...props.anchorRefs], props.onClose);
  return createPortal(
    <div
      ref={ref}
      className="term-icon-popover"
      data-testid="terminal-icon-popover"
      style={props.place}
      onClick={(e) => e.stopPropagation()}
      onMouseDown={(e) => e.stopPropagation()}
      onContextMenu={(e) => e.stopPropagation()}
    >
      <FolderIconGrid
        variant="terminal"
        value={props.value}
        onChoose={(icon) => {
          props.onChoose(icon);
          props.onClose();
        }}
      />
    </div>,
    document.body,
  );
}
