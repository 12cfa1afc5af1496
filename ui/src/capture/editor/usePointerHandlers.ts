// Turns the overlay's mouse events into image points and feeds them to the
// state machine.
import { useMemo, type Dispatch, type MouseEvent, type RefObject, type SetStateAction } from 'react';
import type { OverlayMouseHandlers } from './AnnotationCanvas';
import { overlayScale } from './AnnotationCanvas';
import { doubleClick, pointerDown, pointerMove, pointerUp, type EditorState, type ImagePoint, type PointerEnv } from './editorState';
import { handleGrabTolerance } from './overlay';

/** A mouse position in image pixels: (client − overlay's left/top) × image pixels per CSS pixel. */
export function imagePoint(overlay: HTMLCanvasElement, clientX: number, clientY: number): ImagePoint {
  const rect = overlay.getBoundingClientRect();
  const sx = rect.width > 0 ? overlay.width / rect.width : 1;
  const sy = rect.height > 0 ? overlay.height / rect.height : 1;
  return { x: (clientX - rect.left) * sx, y: (clientY - rect.top) * sy };
}

function pointerEnv(overlay: HTMLCanvasElement): PointerEnv {
  return { measurer: overlay.getContext('2d'), grabTolerance: handleGrabTolerance(overlayScale(overlay)) };
}

export function usePointerHandlers(
  overlayRef: RefObject<HTMLCanvasElement | null>,
  setState: Dispatch<SetStateAction<EditorState>>,
): OverlayMouseHandlers {
  return useMemo(() => {
    const withPoint =
      (step: (s: EditorState, p: ImagePoint, env: PointerEnv) => EditorState) => (e: MouseEvent<HTMLCanvasElement>) => {
        const overlay = overlayRef.current;
        if (!overlay) return;
        const p = imagePoint(overlay, e.clientX, e.clientY);
        const env = pointerEnv(overlay);
        setState((s) => step(s, p, env));
      };
    const down = withPoint(pointerDown);
    const up = () => setState(pointerUp);
    return {
      onMouseDown: (e) => {
        if (e.button !== 0) return;
        // Keeps the focus where it is: a text field opened by this press keeps it.
        e.preventDefault();
        down(e);
      },
      onMouseMove: withPoint(pointerMove),
      onMouseUp: up,
      onMouseLeave: up,
      onDoubleClick: withPoint(doubleClick),
    };
  }, [overlayRef, setState]);
}
