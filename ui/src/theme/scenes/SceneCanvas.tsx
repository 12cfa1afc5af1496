// One full-window canvas that runs a scene once per display frame (or at a
// minimum interval), follows the window's size and device-pixel ratio, and
// stops its frame loop and resize listener when it is removed. While it
// cannot be seen (hidden or covered window, paused by its owner) it draws
// nothing and asks for no frames.
import { useEffect, useRef } from 'react';
import { useSceneShown } from './useSceneShown';

/** A drawing routine in CSS pixels; the canvas is already scaled for the device. */
export interface Scene {
  /** Called first and after every window resize, with the new size. */
  resize(width: number, height: number): void;
  /** `now`: frame time in ms; `dt`: seconds since the last drawn frame, at most 0.1. */
  draw(now: number, dt: number): void;
}

export type SceneFactory = (ctx: CanvasRenderingContext2D) => Scene;

/** What a scene's component takes. */
export interface SceneProps {
  /** Stops the animation (the panel is collapsed). */
  paused?: boolean;
}

/**
 * The shortest time between two drawn frames of a scene that moves at every
 * frame: 30 frames a second. Its motion follows the clock, so it looks the
 * same, at half the cost of drawing each display frame.
 */
export const SMOOTH_FRAME_MS = 33;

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
  /** Stops the animation (the panel is collapsed). */
  paused?: boolean;
}

export function SceneCanvas({ create, minIntervalMs = 0, opaque = false, name, paused = false }: SceneCanvasProps) {
  const ref = useRef<HTMLCanvasElement>(null);
  const shown = useSceneShown(paused);
  const running = useRef<{ resume(): void; pause(): void } | null>(null);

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
    let waiting = false;
    const tick = (now: number) => {
      waiting = false;
      if (stopped) return;
      if (now - lastDraw >= minIntervalMs) {
        const dt = Number.isNaN(lastTime) ? 0 : Math.min(MAX_FRAME_SECONDS, Math.max(0, (now - lastTime) / 1000));
        lastTime = now;
        lastDraw = now;
        scene.draw(now, dt);
      }
      waiting = true;
      frame = requestAnimationFrame(tick);
    };

    resize();
    window.addEventListener('resize', resize);
    running.current = {
      resume() {
        if (stopped || waiting) return;
        waiting = true;
        frame = requestAnimationFrame(tick);
      },
      pause() {
        if (!waiting) return;
        waiting = false;
        cancelAnimationFrame(frame);
        // Time did not pass for the scene while nobody saw it.
        lastTime = Number.NaN;
      },
    };

    return () => {
      stopped = true;
      running.current = null;
      cancelAnimationFrame(frame);
      window.removeEventListener('resize', resize);
    };
  }, [create, minIntervalMs, opaque]);

  useEffect(() => {
    if (shown) running.current?.resume();
    else running.current?.pause();
  }, [shown, create, minIntervalMs, opaque]);

  return <canvas ref={ref} className="theme-canvas" aria-hidden="true" data-scene={name} />;
}
