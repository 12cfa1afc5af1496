import { describe, expect, it } from 'vitest';
import {
  initialCaptureModel,
  isAccessibilityText,
  isCancelText,
  SCROLL_GAP_NOTICE,
  SCROLL_LIMIT_NOTICE,
  selectionOutcome,
  transition,
  type CaptureEvent,
  type CaptureModel,
  type CaptureViewState,
} from './captureMachine';

type Img = { name: string };
type Model = CaptureModel<Img>;

const full: Img = { name: 'full' };
const crop: Img = { name: 'crop' };

/** A model in a given state, holding a selector and an editor image. */
function holding(state: CaptureViewState, extra: Partial<Model> = {}): Model {
  return {
    ...initialCaptureModel<Img>(),
    state,
    mode: 'region',
    selectImage: full,
    selectUrl: 'blob:select',
    annotateImage: crop,
    annotateUrl: 'blob:annotate',
    ...extra,
  };
}

const run = (model: Model, ...events: CaptureEvent<Img>[]) => {
  let current = { model, effects: [] as unknown[] };
  const effects: unknown[] = [];
  for (const event of events) {
    current = transition(current.model, event) as typeof current;
    effects.push(...current.effects);
  }
  return { model: current.model, effects };
};

describe('capture view transitions', () => {
  it.each<[string, Model, CaptureEvent<Img>, CaptureViewState]>([
    ['show from idle', initialCaptureModel(), { type: 'show', kind: 'region' }, 'preparing'],
    ['show replaces an open editor', holding('annotate'), { type: 'show', kind: 'scroll' }, 'preparing'],
    ['show clears the error screen', holding('error', { errorText: 'x' }), { type: 'show', kind: 'region' }, 'preparing'],
    ['region image opens the selector', holding('preparing'), { type: 'decoded', payloadMode: 'region', image: full, url: 'blob:n' }, 'select'],
    ['scroll image opens the selector', holding('preparing'), { type: 'decoded', payloadMode: 'scroll', image: full, url: 'blob:n' }, 'select'],
    ['fullscreen image opens the editor', holding('preparing'), { type: 'decoded', payloadMode: 'fullscreen', image: full, url: 'blob:n' }, 'annotate'],
    ['scroll-final opens the editor', holding('scrolling'), { type: 'decoded', payloadMode: 'scroll-final', image: full, url: 'blob:n' }, 'annotate'],
    ['any other mode opens the editor', holding('idle'), { type: 'decoded', payloadMode: 'window', image: full, url: 'blob:n' }, 'annotate'],
    ['a result replaces the error screen', holding('error'), { type: 'decoded', payloadMode: 'region', image: full, url: 'blob:n' }, 'select'],
    ['a crop opens the editor', holding('select'), { type: 'cropped', image: crop, url: 'blob:c' }, 'annotate'],
    ['a failed command shows the error', holding('select'), { type: 'failed', text: 'empty crop region' }, 'error'],
    ['a native error replaces the editor', holding('annotate'), { type: 'nativeError', text: 'Capture busy' }, 'error'],
    ['a native error while hidden', initialCaptureModel(), { type: 'nativeError', text: 'boom' }, 'error'],
    ['scroll selection', holding('select', { mode: 'scroll' }), { type: 'scrolling' }, 'scrolling'],
    ['instant region done', holding('select', { instant: true }), { type: 'instantDone' }, 'idle'],
    ['close from every state', holding('scrolling'), { type: 'close' }, 'idle'],
  ])('%s', (_name, model, event, state) => {
    expect(transition(model, event).model.state).toBe(state);
  });

  it('show keeps the kind, clears images and error text and revokes only blob URLs', () => {
    const { model, effects } = transition(holding('error', { errorText: 'old', selectUrl: 'data:x' }), {
      type: 'show',
      kind: 'scroll',
    });
    expect(model).toMatchObject({ mode: 'scroll', errorText: '', selectImage: null, annotateImage: null, selectUrl: '', annotateUrl: '' });
    expect(effects).toEqual([{ type: 'revoke', url: 'blob:annotate' }]);
  });

  it('ready keeps the instant flag and nothing else; the payload mode does not change `mode`', () => {
    const { model } = run(initialCaptureModel(), { type: 'show', kind: 'scroll' }, { type: 'ready', instant: true });
    expect(model).toMatchObject({ state: 'preparing', mode: 'scroll', instant: true });
    const final = transition(model, { type: 'decoded', payloadMode: 'scroll-final', image: full, url: 'blob:f' }).model;
    expect(final).toMatchObject({ state: 'annotate', mode: 'scroll', annotateImage: full });
  });

  it('a finished scroll capture takes the keyboard and carries the gap line until the next show', () => {
    const opened = transition(holding('scrolling'), { type: 'decoded', payloadMode: 'scroll-final', image: full, url: 'blob:s', gaps: 1 });
    expect(opened.model).toMatchObject({ state: 'annotate', notice: SCROLL_GAP_NOTICE });
    expect(opened.effects).toContainEqual({ type: 'focusWindow' });
    expect(transition(opened.model, { type: 'show', kind: 'region' }).model.notice).toBe('');
    expect(transition(opened.model, { type: 'close' }).model.notice).toBe('');
    const whole = transition(holding('scrolling'), { type: 'decoded', payloadMode: 'scroll-final', image: full, url: 'blob:s' });
    expect(whole.model.notice).toBe('');
    const cut = transition(holding('scrolling'), { type: 'decoded', payloadMode: 'scroll-final', image: full, url: 'blob:s', limit: true });
    expect(cut.model.notice).toBe(SCROLL_LIMIT_NOTICE);
    const both = transition(holding('scrolling'), { type: 'decoded', payloadMode: 'scroll-final', image: full, url: 'blob:s', gaps: 2, limit: true });
    expect(both.model.notice).toBe(`${SCROLL_GAP_NOTICE}. ${SCROLL_LIMIT_NOTICE}`);
    const other = transition(holding('preparing'), { type: 'decoded', payloadMode: 'fullscreen', image: full, url: 'blob:f' });
    expect(other.effects).not.toContainEqual({ type: 'focusWindow' });
  });

  it('a new image replaces the old one of its kind and revokes its URL', () => {
    expect(transition(holding('select'), { type: 'decoded', payloadMode: 'region', image: crop, url: 'blob:new' })).toEqual({
      model: holding('select', { selectImage: crop, selectUrl: 'blob:new' }),
      effects: [{ type: 'revoke', url: 'blob:select' }],
    });
  });

  it('entering the editor hides the panel once; closing shows it again and runs the native steps', () => {
    const opened = run(holding('preparing'), { type: 'decoded', payloadMode: 'fullscreen', image: full, url: 'blob:f' });
    expect(opened.model.mainHidden).toBe(true);
    expect(opened.effects).toEqual([{ type: 'revoke', url: 'blob:annotate' }, { type: 'enterAnnotate' }]);

    const again = transition(opened.model, { type: 'decoded', payloadMode: 'fullscreen', image: crop, url: 'blob:g' });
    expect(again.effects).toEqual([{ type: 'revoke', url: 'blob:f' }]);

    const closed = transition(again.model, { type: 'close' });
    expect(closed.model).toEqual({ ...initialCaptureModel(), mode: 'region' });
    expect(closed.effects).toEqual([
      { type: 'revoke', url: 'blob:select' },
      { type: 'revoke', url: 'blob:g' },
      { type: 'leave', showMain: true },
    ]);
  });

  it('closing without the editor leaves the panel alone', () => {
    expect(transition(holding('select'), { type: 'close' }).effects.at(-1)).toEqual({ type: 'leave', showMain: false });
  });

  it('an instant selection goes idle without the close procedure', () => {
    const { model, effects } = transition(holding('select', { instant: true }), { type: 'instantDone' });
    expect(model.selectImage).toBeNull();
    expect(effects).toEqual([
      { type: 'revoke', url: 'blob:select' },
      { type: 'revoke', url: 'blob:annotate' },
    ]);
  });

  it('the error screen keeps the images and the editor flag for the close that follows', () => {
    const { model } = run(holding('annotate', { mainHidden: true }), { type: 'nativeError', text: 'Capture busy' });
    expect(model).toMatchObject({ state: 'error', errorText: 'Capture busy', mainHidden: true });
    expect(transition(model, { type: 'close' }).effects.at(-1)).toEqual({ type: 'leave', showMain: true });
  });
});

describe('selection outcome', () => {
  it.each<[string, boolean, string]>([
    ['scroll', false, 'scroll'],
    ['scroll', true, 'scroll'],
    ['region', true, 'instant'],
    ['region', false, 'crop'],
    ['', false, 'crop'],
  ])('mode %j instant %s → %s', (mode, instant, outcome) => {
    expect(selectionOutcome({ mode, instant })).toBe(outcome);
  });
});

describe('error texts', () => {
  it.each<[string, boolean, boolean]>([
    ['scroll capture cancelled', true, false],
    ['Cancelled by the user', false, false],
    ["Capture busy — click 'Reset defaults' in Settings to clear it", false, false],
    ['Accessibility permission required for auto-scroll. Open System Settings', false, true],
    ['accessibility is off', false, false],
  ])('%j: closes %s, accessibility steps %s', (text, cancel, accessibility) => {
    expect(isCancelText(text)).toBe(cancel);
    expect(isAccessibilityText(text)).toBe(accessibility);
  });
});
