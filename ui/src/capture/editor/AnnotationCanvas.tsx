// The image and the transparent drawing canvas exactly over it, both at the
// image's natural size and shown scaled down to fit the window. The image is
// drawn into the base canvas once. A frozen screen shows at once: the native
// layer paints it over the base canvas's place until its pixels, fetched and
// decoded meanwhile, are drawn into the base canvas and on screen.
import { useEffect, useLayoutEffect, useRef, useState, type MouseEventHandler, type RefObject } from 'react';
import { afterNextFrame, backgroundBehind, elementRect, endFrozenLater, frozenLook, isFrozen, paintFrozen, type CaptureImage } from '../captureImage';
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
  image: CaptureImage;
  state: EditorState;
  cursor: string;
  baseRef: RefObject<HTMLCanvasElement | null>;
  overlayRef: RefObject<HTMLCanvasElement | null>;
  handlers: OverlayMouseHandlers;
  /** Changes when the window is resized, so the handles keep their size on screen. */
  layoutTick: number;
}

export const imageWidth = (image: CaptureImage) => image.naturalWidth || ('width' in image ? image.width : 0);
export const imageHeight = (image: CaptureImage) => image.naturalHeight || ('height' in image ? image.height : 0);

/** Runs `job` once the image's pixels can be drawn (at once for a decoded image). */
export function whenImageDrawable(image: CaptureImage, job: (pixels: CanvasImageSource) => void): void {
  if (isFrozen(image)) image.pixels().then(job, () => {});
  else job(image);
}


/** Image pixels per CSS pixel of the overlay as displayed (1 when it is not laid out). */
export function overlayScale(overlay: HTMLCanvasElement): number {
  const shown = overlay.getBoundingClientRect().width;
  return shown > 0 ? overlay.width / shown : 1;
}

export function AnnotationCanvas({ image, state, cursor, baseRef, overlayRef, handlers, layoutTick }: AnnotationCanvasProps) {
  const width = imageWidth(image);
  const height = imageHeight(image);
  const areaRef = useRef<HTMLDivElement | null>(null);
  // The native layer shows a frozen screen until the base canvas does.
  const [covered, setCovered] = useState(() => isFrozen(image));

  useEffect(() => {
    const ctx = baseRef.current?.getContext('2d');
    if (!ctx) return;
    let live = true;
    const draw = () =>
      whenImageDrawable(image, (pixels) => {
        if (!live) return;
        ctx.clearRect(0, 0, width, height);
        ctx.drawImage(pixels, 0, 0, width, height);
        if (isFrozen(image)) afterNextFrame(() => live && setCovered(false));
      });
    // A frozen screen's pixels are fetched once the editor's first frame is up.
    if (isFrozen(image)) afterNextFrame(draw);
    else draw();
    return () => {
      live = false;
    };
  }, [image, width, height, baseRef]);

  // The frozen screen follows the base canvas on the page while it covers
  // it, on the editor's background: shown again before the page has drawn
  // anything, the image area already looks as it will.
  useLayoutEffect(() => {
    const base = baseRef.current;
    const area = areaRef.current;
    if (!covered || !base || !area) return;
    const place = () =>
      paintFrozen(
        [
          ['fill', ...elementRect(area), backgroundBehind(area)],
          ['image', ...elementRect(base)],
        ],
        null,
        frozenLook('editor', image),
      );
    place();
    area.addEventListener('scroll', place);
    return () => {
      area.removeEventListener('scroll', place);
      endFrozenLater();
    };
  }, [covered, baseRef, layoutTick, image]);

  // Canvases of a full screen are large: their memory goes with the editor.
  useEffect(() => {
    const base = baseRef.current;
    const overlay = overlayRef.current;
    return () => {
      for (const canvas of [base, overlay]) if (canvas) canvas.width = canvas.height = 0;
    };
  }, [baseRef, overlayRef]);

  useEffect(() => {
    const overlay = overlayRef.current;
    const ctx = overlay?.getContext('2d');
    if (!overlay || !ctx) return;
    drawEditorOverlay(ctx, state, overlay.width, overlay.height, handleDrawSize(overlayScale(overlay)));
  }, [state, overlayRef, width, height, layoutTick]);

  return (
    <div
      ref={areaRef}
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
