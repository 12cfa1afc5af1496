// Drives the capture window's state machine: the native capture events, the
// image fetches and crops, the selection outcomes, the close procedure, the
// Escape key and the time-out of the waiting screen.
import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText } from '../flows/errorText';
import { listen } from '../native/core';
import { currentWindow } from '../native/window';
import {
  beginScrollCapture,
  closeCaptureWindow,
  cropCaptureToPng,
  finishRegionInstant,
  getCaptureBytes,
  hideMainWindow,
  setCaptureWindowScreenshottable,
  showMainWindow,
  type Region,
} from './captureCommands';
import {
  initialCaptureModel,
  isCancelText,
  selectionOutcome,
  transition,
  type CaptureEffect,
  type CaptureEvent,
  type CaptureModel,
  type CaptureReadyPayload,
} from './captureMachine';
import { afterNextFrame, frozenImage, frozenImageSize, frozenScreenReplaced, isFrozen, releaseImage, type CaptureImage } from './captureImage';
import { decodeCaptureImage } from './decodeCaptureImage';

export const captureBuildTag = 'ov-capture v11 (pre-decode + DWM + stitch-full-range)';
export const PREPARING_TIMEOUT_MS = 10_000;

export type { CaptureImage } from './captureImage';
export type CaptureViewModel = CaptureModel<CaptureImage>;

const ignore = () => {};
const kb = (bytes: ArrayBuffer) => Math.floor(bytes.byteLength / 1024);
const since = (t: number) => Math.round(performance.now() - t);

/** The native steps of the close procedure, in order. */
async function leave(showMain: boolean) {
  setCaptureWindowScreenshottable(false).catch(ignore);
  if (showMain) await showMainWindow().catch(ignore);
  await closeCaptureWindow().catch(ignore);
}

function runEffect(effect: CaptureEffect) {
  switch (effect.type) {
    case 'revoke':
      URL.revokeObjectURL(effect.url);
      break;
    case 'enterAnnotate':
      hideMainWindow().catch(ignore);
      setCaptureWindowScreenshottable(true).catch(ignore);
      break;
    case 'focusWindow':
      currentWindow.setFocus().catch(ignore);
      break;
    case 'leave':
      void leave(effect.showMain);
      break;
  }
}

export interface CaptureView {
  readonly model: CaptureViewModel;
  /** `closeCaptureView`: every way out of the view. */
  close(): void;
  onRegionSelected(x: number, y: number, w: number, h: number): void;
}

export function useCaptureView(): CaptureView {
  const [model, setModel] = useState<CaptureViewModel>(initialCaptureModel);
  const modelRef = useRef(model);
  // Counts closes: a fetch or crop that a close overtook is dropped, so a
  // result of a finished capture never reopens (or hides the panel for) it.
  const closes = useRef(0);
  const t0 = useRef(performance.now());
  // The frozen screen's size, asked for as soon as a capture is announced;
  // its "capture-ready" takes the answer.
  const frozenSize = useRef<ReturnType<typeof frozenImageSize> | null>(null);

  const apply = useCallback((event: CaptureEvent<CaptureImage>) => {
    const next = transition(modelRef.current, event);
    modelRef.current = next.model;
    setModel(next.model);
    next.effects.forEach(runEffect);
  }, []);

  const close = useCallback(() => {
    closes.current += 1;
    apply({ type: 'close' });
  }, [apply]);

  /** Runs `work` unless a close comes first; a result that arrives after one is let go. */
  const unlessClosed = useCallback(
    async <T extends { url: string }>(work: () => Promise<T>, use: (result: T) => void, failed: (error: unknown) => void) => {
      const session = closes.current;
      try {
        const result = await work();
        if (closes.current !== session) {
          if (result.url) URL.revokeObjectURL(result.url);
        } else use(result);
      } catch (error) {
        if (closes.current === session) failed(error);
      }
    },
    [],
  );

  const onShow = useCallback(
    (kind: string) => {
      t0.current = performance.now();
      console.log(`[capture] ▶ capture-show mode=${kind} | ${captureBuildTag}`);
      frozenScreenReplaced();
      frozenSize.current = frozenImageSize();
      apply({ type: 'show', kind });
    },
    [apply],
  );

  const onReady = useCallback(
    (payload: CaptureReadyPayload) => {
      apply({ type: 'ready', instant: payload.instant === true, stop: typeof payload.stop === 'string' ? payload.stop : undefined });
      const size = frozenSize.current ?? frozenImageSize();
      frozenSize.current = null;
      console.log(`[capture] ✓ capture-ready mode=${payload.mode} +${since(t0.current)}ms`);
      void unlessClosed(
        async (): Promise<{ img: CaptureImage; url: string }> => {
          const mime = payload.mime ?? 'image/jpeg';
          // The window paints the frozen screen itself: nothing to fetch or decode first.
          const frozen = frozenImage(await size, getCaptureBytes, mime);
          if (frozen) {
            console.log(`[capture]   frozen ${frozen.naturalWidth}x${frozen.naturalHeight} shown natively +${since(t0.current)}ms`);
            return { img: frozen, url: '' };
          }
          const fetchStart = performance.now();
          const bytes = await getCaptureBytes();
          console.log(`[capture]   bytes ${kb(bytes)}KB fetched +${since(fetchStart)}ms`);
          const decodeStart = performance.now();
          const decoded = await decodeCaptureImage(bytes, mime);
          console.log(`[capture]   decoded ${decoded.img.naturalWidth}x${decoded.img.naturalHeight} +${since(decodeStart)}ms`);
          return decoded;
        },
        ({ img, url }) => {
          apply({ type: 'decoded', payloadMode: payload.mode, image: img, url, gaps: payload.gaps, limit: payload.limit });
          console.log(`[capture]   ⏱ TOTAL ${since(t0.current)}ms (capture-show → snip-ready)`);
          // The editor copies and saves the frozen screen's pixels: fetched
          // once its first frame is up, and a failure is the error screen.
          if (isFrozen(img) && modelRef.current.annotateImage === img) {
            const session = closes.current;
            afterNextFrame(() =>
              img.pixels().catch((error) => {
                console.error('[capture] get_capture_bytes failed:', error);
                if (closes.current === session && modelRef.current.annotateImage === img)
                  apply({ type: 'failed', text: errorText(error) });
              }),
            );
          }
        },
        (error) => {
          console.error('[capture] get_capture_bytes failed:', error);
          apply({ type: 'failed', text: errorText(error) });
        },
      );
    },
    [apply, unlessClosed],
  );

  const onError = useCallback(
    (text: string) => {
      console.error('[capture] error:', text);
      if (isCancelText(text)) close();
      else apply({ type: 'nativeError', text });
    },
    [apply, close],
  );

  const onRegionSelected = useCallback(
    (x: number, y: number, w: number, h: number) => {
      const region: Region = { x, y, w, h };
      const failed = (error: unknown) => apply({ type: 'failed', text: errorText(error) });
      switch (selectionOutcome(modelRef.current)) {
        case 'scroll':
          apply({ type: 'scrolling' });
          beginScrollCapture(region).catch(failed);
          return;
        case 'instant':
          finishRegionInstant(region).then(() => apply({ type: 'instantDone' }), failed);
          return;
        case 'crop':
          void unlessClosed(
            async () => {
              const start = performance.now();
              const bytes = await cropCaptureToPng(region);
              const decoded = await decodeCaptureImage(bytes, 'image/png');
              const { naturalWidth, naturalHeight } = decoded.img;
              console.log(`[capture] crop+decode ${naturalWidth}x${naturalHeight} ${kb(bytes)}KB in ${since(start)}ms`);
              return decoded;
            },
            ({ img, url }) => apply({ type: 'cropped', image: img, url }),
            failed,
          );
          return;
      }
    },
    [apply, unlessClosed],
  );

  // The three capture events, for the life of the view.
  useEffect(() => {
    console.log(`[capture] CaptureApp mounted — ${captureBuildTag}`);
    const subscriptions = [
      listen<string>('capture-show', (e) => onShow(e.payload)),
      listen<CaptureReadyPayload>('capture-ready', (e) => onReady(e.payload)),
      listen<string>('capture-error', (e) => onError(e.payload)),
    ];
    return () => {
      for (const subscription of subscriptions) subscription.then((unlisten) => unlisten(), ignore);
    };
  }, [onShow, onReady, onError]);

  // Escape leaves the view; the selector and the editor handle their own.
  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      const state = modelRef.current.state;
      if (state === 'annotate' || state === 'select') return;
      close();
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [close]);

  // Images the view no longer holds are let go of at once.
  const held = useRef<CaptureImage[]>([]);
  useEffect(() => {
    const now = [model.selectImage, model.annotateImage].filter((img): img is CaptureImage => img !== null);
    for (const img of held.current) if (!now.includes(img)) releaseImage(img);
    held.current = now;
  }, [model.selectImage, model.annotateImage]);

  // The waiting screen closes by itself when nothing follows the show.
  useEffect(() => {
    if (model.state !== 'preparing') return;
    const timer = setTimeout(() => {
      console.warn("[capture] 'preparing' timed out — auto-closing");
      close();
    }, PREPARING_TIMEOUT_MS);
    return () => clearTimeout(timer);
  }, [model.state, close]);

  return { model, close, onRegionSelected };
}
