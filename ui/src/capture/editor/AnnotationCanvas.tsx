// The image and the transparent drawing canvas exactly over it, both at the
// image's natural size and shown scaled down to fit the window. A decoded
// image is drawn into the base canvas once. A frozen screen is shown by the
// native layer first, so the first look is the last: over the page until the
// page's own first frames are surely on screen, then under it, where the page
// shows the editor's background (the marks are drawn over it); meanwhile the
// page takes the layer's scaled pixels and shows them itself, in a canvas of
// the device pixels they cover, and the layer ends once that copy is up. The
// page is opaque throughout: WebKit drawing on the CPU keeps what a page once
// drew where it turns transparent. The base canvas stays hidden and gets the
// full-resolution pixels (fetched and decoded once the copy is up) only for
// copying and saving.
import { useEffect, useLayoutEffect, useRef, useState, type MouseEventHandler, type RefObject } from 'react';
import {
  afterNextFrame,
  elementRect,
  endFrozenLater,
  frozenLook,
  isFrozen,
  paintFrozen,
  paintFrozenUnder,
  type CaptureImage,
} from '../captureImage';
import { currentWindow, type LayerOp, type LayerRect } from '../../native/window';
import { decodeCaptureImage } from '../decodeCaptureImage';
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

/**
 * The editor's background around the image; also the key colour where the
 * frozen screen shows under the page (the palette's black is #111111).
 */
export const editorBackground = '#0d0d0d';

/** How the frozen screen is shown at a place, in the order it goes. */
const STAGES = ['over', 'under', 'copy'] as const;
type Stage = (typeof STAGES)[number];

export function AnnotationCanvas({ image, state, cursor, baseRef, overlayRef, handlers, layoutTick }: AnnotationCanvasProps) {
  const width = imageWidth(image);
  const height = imageHeight(image);
  const frozen = isFrozen(image);
  const areaRef = useRef<HTMLDivElement | null>(null);
  const copyRef = useRef<HTMLCanvasElement | null>(null);
  // Where the frozen screen is shown (CSS pixels), and how far it has come
  // there: a new place starts over the page again.
  const [place, setPlace] = useState<LayerRect | null>(null);
  const [reached, setReached] = useState<{ place: string; stage: Stage } | null>(null);
  const stage: Stage = place && reached?.place === place.join() ? reached.stage : 'over';
  const reach = (at: LayerRect, next: Stage) =>
    setReached((last) => {
      const further = last?.place === at.join() && STAGES.indexOf(last.stage) >= STAGES.indexOf(next);
      return further ? last : { place: at.join(), stage: next };
    });

  // A frozen screen's full-resolution pixels are fetched once the page shows
  // its copy (a copy or save asked for before waits for them).
  const baseDue = !frozen || stage === 'copy';
  useEffect(() => {
    const base = baseRef.current;
    if (!base || !baseDue) return;
    let live = true;
    whenImageDrawable(image, (pixels) => live && paintBase(base, pixels));
    return () => {
      live = false;
    };
  }, [image, baseDue, baseRef]);

  // The frozen screen follows the base canvas's place on the page.
  useLayoutEffect(() => {
    const base = baseRef.current;
    const area = areaRef.current;
    if (!frozen || !base || !area) return;
    const follow = () => {
      const rect = elementRect(base);
      setPlace((last) => (last && last.join() === rect.join() ? last : rect));
    };
    follow();
    area.addEventListener('scroll', follow);
    return () => area.removeEventListener('scroll', follow);
  }, [frozen, baseRef, layoutTick]);

  // Over the whole page first, as the look kept for the next frozen screen
  // of this size (shown again at once then, before the page has drawn
  // anything; the page is not drawn under it, so the first frame never waits
  // for one of the page's); under it once the page's own frames are up, with
  // the toolbar and the marks; gone once its copy is.
  useLayoutEffect(() => {
    if (!frozen || !place) return;
    const shown: LayerOp = ['image', ...place];
    const whole: LayerOp = ['fill', 0, 0, window.innerWidth, window.innerHeight, editorBackground];
    if (stage === 'over') {
      void paintFrozen([whole, shown], null, frozenLook('editor', image));
      void paintFrozenUnder([], editorBackground);
      let live = true;
      afterNextFrame(() => live && reach(place, 'under'));
      return () => {
        live = false;
      };
    }
    void paintFrozenUnder(stage === 'under' ? [whole, shown] : [], editorBackground);
    void paintFrozen([]);
  }, [frozen, place, stage, image]);

  // The page's copy: the layer's pixels for the device pixels of the place,
  // decoded off the page's thread.
  useEffect(() => {
    const copy = copyRef.current;
    if (!frozen || !place || !copy) return;
    let live = true;
    const ratio = window.devicePixelRatio || 1;
    const width = Math.round(place[2] * ratio);
    const height = Math.round(place[3] * ratio);
    if (width <= 0 || height <= 0) return;
    // The editor's background until the copy for this place is drawn.
    copy.width = copy.height = 0;
    currentWindow
      .layerImagePng(width, height)
      .then((bytes) => decodeCaptureImage(bytes, 'image/png'))
      .then(
        ({ img, url }) => {
          URL.revokeObjectURL(url);
          const ctx = copy.getContext('2d');
          if (!live || !ctx) return;
          copy.width = width;
          copy.height = height;
          // One image pixel per device pixel: the very pixels of the layer.
          ctx.drawImage(img, 0, 0);
          img.removeAttribute('src');
          afterNextFrame(() => live && reach(place, 'copy'));
        },
        // Without them the layer goes on showing the frozen screen.
        () => {},
      );
    return () => {
      live = false;
    };
  }, [frozen, place]);

  useEffect(() => {
    if (!frozen) return;
    return () => endFrozenLater();
  }, [frozen]);

  // Canvases of a full screen are large: their memory goes with the editor.
  useEffect(() => {
    const base = baseRef.current;
    const overlay = overlayRef.current;
    const copy = copyRef.current;
    return () => {
      for (const canvas of [base, overlay, copy]) if (canvas) canvas.width = canvas.height = 0;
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
        {frozen && (
          <canvas
            ref={copyRef}
            width={0}
            height={0}
            data-part="frozen-copy"
            data-stage={stage}
            style={{
              position: 'fixed',
              left: place?.[0] ?? 0,
              top: place?.[1] ?? 0,
              width: place?.[2] ?? 0,
              height: place?.[3] ?? 0,
              pointerEvents: 'none',
            }}
          />
        )}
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
