// The image and the transparent drawing canvas exactly over it, both at the
// image's natural size and shown scaled down to fit the window. A decoded
// image is drawn into the base canvas once. A frozen screen is painted by the
// native layer beneath the page, which is transparent there, so its first
// look is its last: the base canvas stays hidden and gets the pixels (fetched
// and decoded after the first frame) only for copying and saving.
import { useEffect, useLayoutEffect, useRef, useState, type MouseEventHandler, type RefObject } from 'react';
import { afterNextFrame, elementRect, endFrozenLater, frozenLook, isFrozen, paintFrozen, paintFrozenBeneath, type CaptureImage } from '../captureImage';
import type { LayerOp } from '../../native/window';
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


/** Draws the image's pixels into the base canvas, over all of it. */
export function paintBase(base: HTMLCanvasElement | null, pixels: CanvasImageSource): void {
  const ctx = base?.getContext('2d');
  if (!base || !ctx) return;
  ctx.clearRect(0, 0, base.width, base.height);
  ctx.drawImage(pixels, 0, 0, base.width, base.height);
}

/** Image pixels per CSS pixel of the overlay as displayed (1 when it is not laid out). */
export function overlayScale(overlay: HTMLCanvasElement): number {
  const shown = overlay.getBoundingClientRect().width;
  return shown > 0 ? overlay.width / shown : 1;
}

/** The editor's background around the image. */
export const editorBackground = '#0d0d0d';

export function AnnotationCanvas({ image, state, cursor, baseRef, overlayRef, handlers, layoutTick }: AnnotationCanvasProps) {
  const width = imageWidth(image);
  const height = imageHeight(image);
  const frozen = isFrozen(image);
  const areaRef = useRef<HTMLDivElement | null>(null);
  // A frozen screen is painted over the page too until the page's own
  // transparent frames are surely on screen (the window may show an older
  // one first); from then on only beneath it, under the marks.
  const [overPage, setOverPage] = useState(frozen);

  useEffect(() => {
    const base = baseRef.current;
    if (!base) return;
    let live = true;
    const draw = () => whenImageDrawable(image, (pixels) => live && paintBase(base, pixels));
    // A frozen screen's pixels are fetched once the editor's first frame is up.
    if (frozen) afterNextFrame(draw);
    else draw();
    return () => {
      live = false;
    };
  }, [image, frozen, baseRef]);

  useEffect(() => {
    if (!frozen) return;
    let live = true;
    afterNextFrame(() => afterNextFrame(() => live && setOverPage(false)));
    return () => {
      live = false;
    };
  }, [frozen]);

  // The frozen screen follows the base canvas's place on the page, on the
  // editor's background; the page is transparent meanwhile.
  useLayoutEffect(() => {
    const base = baseRef.current;
    const area = areaRef.current;
    if (!frozen || !base || !area) return;
    const root = document.documentElement;
    root.setAttribute('data-native-image', '');
    const place = () => {
      const shown: LayerOp = ['image', ...elementRect(base)];
      void paintFrozenBeneath([['fill', 0, 0, window.innerWidth, window.innerHeight, editorBackground], shown]);
      // Shown again at once the next time, before the page has drawn anything.
      if (overPage) void paintFrozen([['fill', ...elementRect(area), editorBackground], shown], null, frozenLook('editor', image));
      else void paintFrozen([]);
    };
    place();
    area.addEventListener('scroll', place);
    return () => {
      area.removeEventListener('scroll', place);
      root.removeAttribute('data-native-image');
      endFrozenLater();
    };
  }, [frozen, overPage, baseRef, layoutTick, image]);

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
          style={{ display: 'block', maxWidth: '100vw', maxHeight: 'calc(100vh - 96px)', visibility: frozen ? 'hidden' : undefined }}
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
