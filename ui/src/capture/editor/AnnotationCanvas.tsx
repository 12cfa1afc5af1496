// The image and the transparent drawing canvas exactly over it, both at the
// image's natural size and shown scaled down to fit the window. The image is
// drawn into the base canvas once.
import { useEffect, type MouseEventHandler, type RefObject } from 'react';
import type { EditorState } from './editorState';
import { drawEditorOverlay, handleDrawSize } from './overlay';

export interface OverlayMouseHandlers {
  onMouseDown: MouseEventHandler<HTMLCanvasElement>;
  onMouseMove: MouseEventHandler<HTMLCanvasElement>;
  onMouseUp: MouseEventHandler<HTMLCanvasElement>;
  onMouseLeave: MouseEventHandler<HTMLCanvasElement>;
  onDoubleClick: MouseEventHandler<HTMLCanvasElement>;
}

export interface AnnotationCanvasProps {
  image: HTMLImageElement;
  state: EditorState;
  cursor: string;
  baseRef: RefObject<HTMLCanvasElement | null>;
  overlayRef: RefObject<HTMLCanvasElement | null>;
  handlers: OverlayMouseHandlers;
  /** Changes when the window is resized, so the handles keep their size on screen. */
  layoutTick: number;
}

export const imageWidth = (image: HTMLImageElement) => image.naturalWidth || image.width;
export const imageHeight = (image: HTMLImageElement) => image.naturalHeight || image.height;

/** Image pixels per CSS pixel of the overlay as displayed (1 when it is not laid out). */
export function overlayScale(overlay: HTMLCanvasElement): number {
  const shown = overlay.getBoundingClientRect().width;
  return shown > 0 ? overlay.width / shown : 1;
}

export function AnnotationCanvas({ image, state, cursor, baseRef, overlayRef, handlers, layoutTick }: AnnotationCanvasProps) {
  const width = imageWidth(image);
  const height = imageHeight(image);

  useEffect(() => {
    const ctx = baseRef.current?.getContext('2d');
    if (!ctx) return;
    ctx.clearRect(0, 0, width, height);
    ctx.drawImage(image, 0, 0, width, height);
  }, [image, width, height, baseRef]);

  useEffect(() => {
    const overlay = overlayRef.current;
    const ctx = overlay?.getContext('2d');
    if (!overlay || !ctx) return;
    drawEditorOverlay(ctx, state, overlay.width, overlay.height, handleDrawSize(overlayScale(overlay)));
  }, [state, overlayRef, width, height, layoutTick]);

  return (
    <div
      style={{
        flex: 1,
        minHeight: 0,
        overflow: 'auto',
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
      }}
    >
      <div style={{ position: 'relative', lineHeight: 0, flexShrink: 0 }}>
        <canvas
          ref={baseRef}
          width={width}
          height={height}
          data-part="base-canvas"
          style={{ display: 'block', maxWidth: '100vw', maxHeight: 'calc(100vh - 96px)' }}
        />
        <canvas
          ref={overlayRef}
          width={width}
          height={height}
          data-part="overlay-canvas"
          style={{ position: 'absolute', left: 0, top: 0, width: '100%', height: '100%', cursor }}
          {...handlers}
        />
      </div>
    </div>
  );
}
