// The capture window's state machine: which screen it shows, which images it
// holds and what has to happen on the native side when it changes. Pure: a
// transition answers the next model and the effects for the caller to run.

export type CaptureViewState = 'idle' | 'preparing' | 'select' | 'annotate' | 'scrolling' | 'error';

/** The payload of "capture-ready". */
export interface CaptureReadyPayload {
  mode: string;
  mime?: string;
  instant?: boolean;
  /** A finished scroll capture: the places where the frames could not be joined. */
  gaps?: number;
  /** A finished scroll capture that stopped at its frame or time limit: the page goes on below. */
  limit?: boolean;
  /** For a scroll capture: the label of the key the native side started it with. */
  stop?: string;
}

/** The editor's line over a scroll capture that has gaps. */
export const SCROLL_GAP_NOTICE = 'Part of the page could not be joined';
/** The editor's line over a scroll capture that stopped at its limit. */
export const SCROLL_LIMIT_NOTICE = 'The capture stopped at its limit: the page goes on below';

/** The line over a finished scroll capture: what is missing from it, if anything. */
export function scrollNotice(gaps: number | undefined, limit: boolean | undefined): string {
  return [(gaps ?? 0) > 0 ? SCROLL_GAP_NOTICE : '', limit ? SCROLL_LIMIT_NOTICE : ''].filter(Boolean).join('. ');
}

export interface CaptureModel<I> {
  readonly state: CaptureViewState;
  /** The kind of the last "capture-show". */
  readonly mode: string;
  /** `instant` of the last "capture-ready". */
  readonly instant: boolean;
  /** `stop` of the last "capture-ready": the key that stops the scroll capture; empty when not given. */
  readonly stopLabel: string;
  readonly selectImage: I | null;
  readonly selectUrl: string;
  readonly annotateImage: I | null;
  readonly annotateUrl: string;
  readonly errorText: string;
  /** A line shown over the editor ("" for none). */
  readonly notice: string;
  /** The view hid the panel on entering the editor; closing shows it again. */
  readonly mainHidden: boolean;
}

export type CaptureEvent<I> =
  | { type: 'show'; kind: string }
  | { type: 'ready'; instant: boolean; stop?: string }
  | { type: 'decoded'; payloadMode: string; image: I; url: string; gaps?: number; limit?: boolean }
  | { type: 'cropped'; image: I; url: string }
  | { type: 'failed'; text: string }
  | { type: 'nativeError'; text: string }
  | { type: 'scrolling' }
  | { type: 'instantDone' }
  | { type: 'close' };

export type CaptureEffect =
  | { type: 'revoke'; url: string }
  /** Hide the panel and let the capture window be captured. */
  | { type: 'enterAnnotate' }
  /** Take the keyboard: the editor opens over the program a scroll capture scrolled. */
  | { type: 'focusWindow' }
  /** The close procedure's native steps; `showMain` when the view had hidden the panel. */
  | { type: 'leave'; showMain: boolean };

export interface Transition<I> {
  readonly model: CaptureModel<I>;
  readonly effects: readonly CaptureEffect[];
}

export function initialCaptureModel<I>(): CaptureModel<I> {
  return {
    state: 'idle',
    mode: '',
    instant: false,
    stopLabel: '',
    selectImage: null,
    selectUrl: '',
    annotateImage: null,
    annotateUrl: '',
    errorText: '',
    notice: '',
    mainHidden: false,
  };
}

/** Only object URLs made by this page are revoked. */
function revoke(url: string): CaptureEffect[] {
  return url.startsWith('blob:') ? [{ type: 'revoke', url }] : [];
}

function withoutImages<I>(model: CaptureModel<I>): [CaptureModel<I>, CaptureEffect[]] {
  const effects = [...revoke(model.selectUrl), ...revoke(model.annotateUrl)];
  return [{ ...model, selectImage: null, selectUrl: '', annotateImage: null, annotateUrl: '' }, effects];
}

/** The payload modes that open the region selector; every other one opens the editor. */
export const opensSelector = (payloadMode: string) => payloadMode === 'region' || payloadMode === 'scroll';

/** A "capture-error" whose text says the capture was cancelled just closes the view. */
export const isCancelText = (text: string) => text.includes('cancel');

/** The error screen adds the permission steps for texts naming Accessibility. */
export const isAccessibilityText = (text: string) => text.includes('Accessibility');

export type SelectionOutcome = 'scroll' | 'instant' | 'crop';

/** What a finished selection turns into. */
export function selectionOutcome(model: Pick<CaptureModel<unknown>, 'mode' | 'instant'>): SelectionOutcome {
  if (model.mode === 'scroll') return 'scroll';
  if (model.instant) return 'instant';
  return 'crop';
}

function toAnnotate<I>(model: CaptureModel<I>, image: I, url: string): [CaptureModel<I>, CaptureEffect[]] {
  return [{ ...model, annotateImage: image, annotateUrl: url, state: 'annotate' }, revoke(model.annotateUrl)];
}

function step<I>(model: CaptureModel<I>, event: CaptureEvent<I>): [CaptureModel<I>, CaptureEffect[]] {
  switch (event.type) {
    case 'show': {
      const [cleared, effects] = withoutImages(model);
      return [{ ...cleared, mode: event.kind, stopLabel: '', errorText: '', notice: '', state: 'preparing' }, effects];
    }
    case 'ready':
      // A result without a stop key (the finished scroll capture) keeps the one shown.
      return [{ ...model, instant: event.instant, stopLabel: event.stop || model.stopLabel }, []];
    case 'decoded':
      if (opensSelector(event.payloadMode)) {
        return [{ ...model, selectImage: event.image, selectUrl: event.url, state: 'select' }, revoke(model.selectUrl)];
      }
      if (event.payloadMode === 'scroll-final') {
        const notice = scrollNotice(event.gaps, event.limit);
        const [next, effects] = toAnnotate({ ...model, notice }, event.image, event.url);
        return [next, [...effects, { type: 'focusWindow' }]];
      }
      return toAnnotate(model, event.image, event.url);
    case 'cropped':
      return toAnnotate(model, event.image, event.url);
    case 'failed':
    case 'nativeError':
      return [{ ...model, errorText: event.text, state: 'error' }, []];
    case 'scrolling':
      return [{ ...model, state: 'scrolling' }, []];
    case 'instantDone': {
      const [cleared, effects] = withoutImages(model);
      return [{ ...cleared, state: 'idle' }, effects];
    }
    case 'close': {
      const [cleared, effects] = withoutImages(model);
      return [
        { ...cleared, state: 'idle', notice: '', mainHidden: false },
        [...effects, { type: 'leave', showMain: model.mainHidden }],
      ];
    }
  }
}

export function transition<I>(model: CaptureModel<I>, event: CaptureEvent<I>): Transition<I> {
  const [next, effects] = step(model, event);
  if (next.state === 'annotate' && model.state !== 'annotate') {
    return { model: { ...next, mainHidden: true }, effects: [...effects, { type: 'enterAnnotate' }] };
  }
  return { model: next, effects };
}
