// The frozen capture across the whole window, on which the user drags the
// region to capture. Reports the rectangle in pixels of the captured image,
// or a cancel (Escape anywhere in the window).
import { useCallback, useEffect, useRef, type MouseEvent } from 'react';
import { drawSelector } from './drawSelector';
import { backingSize, clientToImage, rectBetween, reportedRegion, type Point, type Rect } from './regionMapping';

export interface RegionSelectorProps {
  image: HTMLImageElement;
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
  const frame = useRef<number | null>(null);

  const scene = useRef({ image, scroll: mode === 'scroll', menuBarHeight, stopLabel });
  scene.current = { image, scroll: mode === 'scroll', menuBarHeight, stopLabel };

  const redraw = useCallback(() => {
    const canvas = canvasRef.current;
    const ctx = canvas?.getContext('2d');
    if (!canvas || !ctx) return;
    drawSelector(ctx, {
      ...scene.current,
      width: window.innerWidth,
      height: window.innerHeight,
      ratio: window.devicePixelRatio || 1,
      selection: selection.current,
    });
  }, []);

  const scheduleRedraw = useCallback(() => {
    if (frame.current !== null) cancelAnimationFrame(frame.current);
    frame.current = requestAnimationFrame(() => {
      frame.current = null;
      redraw();
    });
  }, [redraw]);

  // The backing store follows the window and the device pixels.
  useEffect(() => {
    const fit = () => {
      const canvas = canvasRef.current;
      if (!canvas) return;
      const size = backingSize(window.innerWidth, window.innerHeight, window.devicePixelRatio);
      canvas.width = size.width;
      canvas.height = size.height;
      redraw();
    };
    fit();
    canvasRef.current?.focus();
    window.addEventListener('resize', fit);
    return () => {
      window.removeEventListener('resize', fit);
      if (frame.current !== null) cancelAnimationFrame(frame.current);
    };
  }, [redraw]);

  // A new image starts without a selection.
  const shownImage = useRef(image);
  useEffect(() => {
    if (shownImage.current !== image) {
      shownImage.current = image;
      selection.current = null;
      drag.current = null;
    }
    redraw();
  }, [image, redraw]);

  // Texts that change while the selector is open are drawn at once.
  useEffect(() => redraw(), [mode, menuBarHeight, stopLabel, redraw]);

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
