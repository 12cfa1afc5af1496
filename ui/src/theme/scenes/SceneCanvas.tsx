// One full-window canvas that runs a scene once per display frame (or at a
// minimum interval), follows the window's size and device-pixel ratio, and
// stops its frame loop and resize listener when it is removed.
import { useEffect, useRef } from 'react';

/** A drawing routine in CSS pixels; the canvas is already scaled for the device. */
export interface Scene {
  /** Called first and after every window resize, with the new size. */
  resize(width: number, height: number): void;
  /** `now`: frame time in ms; `dt`: seconds since the last drawn frame, at most 0.1. */
  draw(now: number, dt: number): void;
}

export type SceneFactory = (ctx: CanvasRenderingContext2D) => Scene;

/** The longest frame time a scene's motion is advanced by, in seconds. */
export const MAX_FRAME_SECONDS = 0.1;

interface SceneCanvasProps {
  /** Builds the scene for the canvas's context; called once per mount. */
  create: SceneFactory;
  /** Frames closer than this to the last drawn one are skipped. */
  minIntervalMs?: number;
  /** An opaque canvas (no alpha channel). */
  opaque?: boolean;
  /** Marks the canvas with the scene's name ("data-scene"). */
  name: string;
}

export function SceneCanvas({ create, minIntervalMs = 0, opaque = false, name }: SceneCanvasProps) {
  const ref = useRef<HTMLCanvasElement>(null);

  useEffect(() => {
    const canvas = ref.current;
    const ctx = canvas?.getContext('2d', { alpha: !opaque }) as CanvasRenderingContext2D | null | undefined;
    if (!canvas || !ctx) return;

    const scene = create(ctx);
    let stopped = false;
    let frame = 0;
    let lastDraw = Number.NEGATIVE_INFINITY;

    const resize = () => {
      const dpr = window.devicePixelRatio || 1;
      const width = Math.max(1, window.innerWidth);
      const height = Math.max(1, window.innerHeight);
      canvas.width = Math.round(width * dpr);
      canvas.height = Math.round(height * dpr);
      ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
      scene.resize(width, height);
      // Resizing clears the canvas: draw again at the next frame.
      lastDraw = Number.NEGATIVE_INFINITY;
    };

    let lastTime = Number.NaN;
    const tick = (now: number) => {
      if (stopped) return;
      if (now - lastDraw >= minIntervalMs) {
        const dt = Number.isNaN(lastTime) ? 0 : Math.min(MAX_FRAME_SECONDS, Math.max(0, (now - lastTime) / 1000));
        lastTime = now;
        lastDraw = now;
        scene.draw(now, dt);
      }
      frame = requestAnimationFrame(tick);
    };

    resize();
    window.addEventListener('resize', resize);
    frame = requestAnimationFrame(tick);

    return () => {
      stopped = true;
      cancelAnimationFrame(frame);
      window.removeEventListener('resize', resize);
    };
  }, [create, minIntervalMs, opaque]);

  return <canvas ref={ref} className="theme-canvas" aria-hidden="true" data-scene={name} />;
}
