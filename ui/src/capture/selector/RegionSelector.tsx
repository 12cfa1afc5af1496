// The frozen capture across the whole window, on which the user drags the
// region to capture. Reports the rectangle in pixels of the captured image,
// or a cancel (Escape anywhere in the window). A pointer move redraws only
// what it changed. Over a frozen screen the native layer paints the
// selector (the same drawing, recorded); the canvas then only takes the
// mouse and holds no pixels.
import { useCallback, useEffect, useRef, type MouseEvent } from 'react';
import { endFrozenLater, frozenLook, isFrozen, paintFrozen, type CaptureImage } from '../captureImage';
import { drawSelector, redrawSelectorArea, selectionMarks, unionRect, type SelectorScene } from './drawSelector';
import { LayerRecorder } from './layerRecorder';
import { backingSize, clientToImage, rectBetween, reportedRegion, type Point, type Rect } from './regionMapping';

export interface RegionSelectorProps {
  image: CaptureImage;
  /** "scroll" adds the scroll texts; anything else is region mode. */
  mode: string;
  onSelect: (x: number, y: number, w: number, h: number) => void;
  onCancel: () => void;
  /** CSS pixels of a menu bar over the top of the window. */
  menuBarHeight?: number;
  /** The key that stops the scroll capture, shown in scroll mode. */
  stopLabel: string;
}

interface Drag {
  start: Point;
  current: Point;
}

export function RegionSelector({ image, mode, onSelect, onCancel, menuBarHeight = 0, stopLabel }: RegionSelectorProps) {
  const canvasRef = useRef<HTMLCanvasElement | null>(null);
  const drag = useRef<Drag | null>(null);
  const selection = useRef<Rect | null>(null);
  /** The selection as the canvas shows it now. */
  const drawn = useRef<Rect | null>(null);
  const frame = useRef<number | null>(null);

  const scene = useRef({ image, scroll: mode === 'scroll', menuBarHeight, stopLabel });
  scene.current = { image, scroll: mode === 'scroll', menuBarHeight, stopLabel };

  const sceneNow = useCallback(
    (): SelectorScene => ({
      ...scene.current,
      width: window.innerWidth,
      height: window.innerHeight,
      ratio: window.devicePixelRatio || 1,
      selection: selection.current,
    }),
    [],
  );

  /** Draws the scene, whole or only `area` (CSS pixels) of it. */
  const paint = useCallback((now: SelectorScene, area: Rect | null) => {
    if (isFrozen(now.image)) {
      const layer = new LayerRecorder();
      drawSelector(layer, now);
      // Without a selection this is the selector's resting look.
      const resting = !area && !now.selection ? frozenLook(now.scroll ? 'scroll' : 'region', now.image) : undefined;
      void paintFrozen(layer.ops, area && [area.x, area.y, area.w, area.h], resting);
      return;
    }
    const ctx = canvasRef.current?.getContext('2d');
    if (!ctx) return;
    if (area) redrawSelectorArea(ctx, now, area);
    else drawSelector(ctx, now);
  }, []);

  /** The image and texts the whole screen was last drawn with. */
  const drawnWith = useRef<unknown[]>([]);
  const redraw = useCallback(() => {
    paint(sceneNow(), null);
    drawn.current = selection.current;
    const { image: shown, scroll, menuBarHeight: bar, stopLabel: label } = scene.current;
    drawnWith.current = [shown, scroll, bar, label];
  }, [paint, sceneNow]);
  /** A whole redraw, unless the screen already shows this image and these texts. */
  const redrawIfChanged = useCallback(() => {
    const { image: shown, scroll, menuBarHeight: bar, stopLabel: label } = scene.current;
    const now = [shown, scroll, bar, label];
    if (now.some((v, i) => v !== drawnWith.current[i])) redraw();
  }, [redraw]);

  // Between two frames only the old and the new selection's marks change.
  const redrawChanged = useCallback(() => {
    const now = sceneNow();
    const marks = new LayerRecorder();
    const area = unionRect(selectionMarks(marks, drawn.current, now), selectionMarks(marks, now.selection, now));
    if (area) paint(now, area);
    drawn.current = now.selection;
  }, [paint, sceneNow]);

  // Over a frozen screen a move is sent at once, the native side draws it at
  // its next frame; while one is on its way the newest waits behind it.
  const sending = useRef<{ busy: boolean; again: boolean }>({ busy: false, again: false });
  const sendChanged = useCallback(() => {
    const queue = sending.current;
    if (queue.busy) {
      queue.again = true;
      return;
    }
    const now = sceneNow();
    const marks = new LayerRecorder();
    const area = unionRect(selectionMarks(marks, drawn.current, now), selectionMarks(marks, now.selection, now));
    drawn.current = now.selection;
    if (!area) return;
    const layer = new LayerRecorder();
    drawSelector(layer, now);
    queue.busy = true;
    void paintFrozen(layer.ops, [area.x, area.y, area.w, area.h]).then(() => {
      queue.busy = false;
      if (queue.again) {
        queue.again = false;
        sendChanged();
      }
    });
  }, [sceneNow]);

  const scheduleRedraw = useCallback(() => {
    if (isFrozen(scene.current.image)) return sendChanged();
    if (frame.current !== null) cancelAnimationFrame(frame.current);
    frame.current = requestAnimationFrame(() => {
      frame.current = null;
      redrawChanged();
    });
  }, [redrawChanged, sendChanged]);

  // The backing store follows the window and the device pixels.
  useEffect(() => {
    const fit = () => {
      const canvas = canvasRef.current;
      if (!canvas) return;
      // Over a frozen screen the canvas draws nothing: no backing store.
      const size = isFrozen(scene.current.image)
        ? { width: 1, height: 1 }
        : backingSize(window.innerWidth, window.innerHeight, window.devicePixelRatio);
      canvas.width = size.width;
      canvas.height = size.height;
      redraw();
    };
    fit();
    const canvas = canvasRef.current;
    canvas?.focus();
    window.addEventListener('resize', fit);
    return () => {
      window.removeEventListener('resize', fit);
      if (frame.current !== null) cancelAnimationFrame(frame.current);
      // A full-window canvas is large: its memory goes now, not at the next collection.
      if (canvas) canvas.width = canvas.height = 0;
      // Whatever follows draws its own frame first; the frozen screen goes after it.
      if (isFrozen(scene.current.image)) endFrozenLater();
    };
  }, [redraw]);

  // A new image starts without a selection.
  const shownImage = useRef(image);
  useEffect(() => {
    if (shownImage.current !== image) {
      shownImage.current = image;
      selection.current = null;
      drag.current = null;
      redraw();
    }
  }, [image, redraw]);

  // Texts that change while the selector is open are drawn at once.
  useEffect(() => redrawIfChanged(), [mode, menuBarHeight, stopLabel, redrawIfChanged]);

  const cancel = useRef(onCancel);
  cancel.current = onCancel;
  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      if (e.key === 'Escape') cancel.current();
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, []);

  const imagePoint = (e: MouseEvent<HTMLCanvasElement>): Point =>
    clientToImage(e.clientX, e.clientY, e.currentTarget.getBoundingClientRect(), scene.current.image);

  const onMouseDown = (e: MouseEvent<HTMLCanvasElement>) => {
    if (e.button !== 0) return;
    const p = imagePoint(e);
    drag.current = { start: p, current: p };
  };

  const onMouseMove = (e: MouseEvent<HTMLCanvasElement>) => {
    if (!drag.current) return;
    drag.current.current = imagePoint(e);
    selection.current = rectBetween(drag.current.start, drag.current.current);
    scheduleRedraw();
  };

  const onMouseUp = (e: MouseEvent<HTMLCanvasElement>) => {
    if (!drag.current) return;
    const rect = rectBetween(drag.current.start, imagePoint(e));
    drag.current = null;
    const region = reportedRegion(rect);
    if (region) onSelect(region.x, region.y, region.w, region.h);
  };

  return (
    <canvas
      ref={canvasRef}
      data-part="region-selector"
      tabIndex={0}
      onMouseDown={onMouseDown}
      onMouseMove={onMouseMove}
      onMouseUp={onMouseUp}
      style={{
        position: 'fixed',
        left: 0,
        top: 0,
        width: '100vw',
        height: '100vh',
        display: 'block',
        cursor: 'crosshair',
        userSelect: 'none',
        outline: 'none',
      }}
    />
  );
}
