import { cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installRecordingCanvas, type RecordingContext } from '../annotation/recordingContext';
import { REGION_HINT, SCROLL_HINT, SCROLL_TITLE, scrollBannerLine } from './drawSelector';
import { RegionSelector } from './RegionSelector';

let canvas: ReturnType<typeof installRecordingCanvas>;
let frames: FrameRequestCallback[];

function setWindow(width: number, height: number, ratio: number) {
  Object.defineProperty(window, 'innerWidth', { value: width, configurable: true });
  Object.defineProperty(window, 'innerHeight', { value: height, configurable: true });
  Object.defineProperty(window, 'devicePixelRatio', { value: ratio, configurable: true });
}

beforeEach(() => {
  canvas = installRecordingCanvas();
  frames = [];
  vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => frames.push(cb));
  vi.stubGlobal('cancelAnimationFrame', (id: number) => {
    frames[id - 1] = () => {};
  });
  // The test document has no layout: the canvas covers the window as in the web view.
  vi.spyOn(HTMLCanvasElement.prototype, 'getBoundingClientRect').mockImplementation(
    () => ({ left: 0, top: 0, width: window.innerWidth, height: window.innerHeight }) as DOMRect,
  );
  setWindow(1440, 900, 2);
});
afterEach(() => {
  cleanup();
  canvas.restore();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function capture(width: number, height: number): HTMLImageElement {
  const img = document.createElement('img');
  Object.defineProperty(img, 'naturalWidth', { value: width });
  Object.defineProperty(img, 'naturalHeight', { value: height });
  return img;
}

function setup(mode = 'region', image = capture(2880, 1800)) {
  const onSelect = vi.fn();
  const onCancel = vi.fn();
  const view = render(
    <RegionSelector image={image} mode={mode} onSelect={onSelect} onCancel={onCancel} stopLabel="⇧F2" />,
  );
  const el = view.container.querySelector('canvas')!;
  return { onSelect, onCancel, el, ctx: canvas.contextOf(el)! as RecordingContext, view };
}

function drag(el: HTMLCanvasElement, from: [number, number], to: [number, number], button = 0) {
  fireEvent.mouseDown(el, { button, clientX: from[0], clientY: from[1] });
  fireEvent.mouseMove(el, { clientX: (from[0] + to[0]) / 2, clientY: (from[1] + to[1]) / 2 });
  fireEvent.mouseMove(el, { clientX: to[0], clientY: to[1] });
  fireEvent.mouseUp(el, { button, clientX: to[0], clientY: to[1] });
}

const runFrames = () => {
  const pending = frames;
  frames = [];
  pending.forEach((f) => f(0));
};

/** What the last redraw drew: the texts and the filled rectangles. */
function lastDrawing(ctx: RecordingContext) {
  const ops = ctx.ops.slice(ctx.ops.map((op) => op[0]).lastIndexOf('setTransform'));
  return {
    texts: ops.filter((op) => op[0] === 'fillText').map((op) => op[1]),
    fills: ops.filter((op) => op[0] === 'fillRect').map((op) => op.slice(1)),
    ops,
  };
}

describe('RegionSelector', () => {
  it('covers the window in device pixels, takes the focus and dims everything before a drag', () => {
    const { el, ctx } = setup();
    expect([el.width, el.height]).toEqual([2880, 1800]);
    expect(document.activeElement).toBe(el);
    const { texts, fills, ops } = lastDrawing(ctx);
    expect(ops[0]).toEqual(['setTransform', 2, 0, 0, 2, 0, 0]);
    expect(ops.find((op) => op[0] === 'drawImage')?.slice(2)).toEqual([0, 0, 1440, 900]);
    expect(fills[0]).toEqual([0, 0, 1440, 900]);
    expect(texts).toEqual([REGION_HINT]);
  });

  it('in scroll mode shows its hint and the banner with the stop key', () => {
    const { ctx } = setup('scroll');
    expect(lastDrawing(ctx).texts).toEqual([SCROLL_HINT, SCROLL_TITLE, scrollBannerLine('⇧F2')]);
    expect(scrollBannerLine('⇧F2')).toBe('After selecting, the app auto-scrolls to the bottom  •  ⇧F2 to stop early');
  });

  it.each<[string, [number, number], [number, number], number[] | null]>([
    ['the 2880 x 1800 example', [100, 100], [200, 150], [200, 200, 200, 100]],
    ['the same drag reversed', [200, 150], [100, 100], [200, 200, 200, 100]],
    ['a drag of 1.5 CSS pixels (3 image pixels) wide', [100, 100], [101.5, 200], null],
    ['a drag of exactly 4 x 4 image pixels', [100, 100], [102, 102], [200, 200, 4, 4]],
  ])('%s', (_name, from, to, region) => {
    const { el, onSelect } = setup();
    drag(el, from, to);
    if (region) expect(onSelect).toHaveBeenCalledWith(...region);
    else expect(onSelect).not.toHaveBeenCalled();
  });

  it('draws the selection with its frame, corners and size label on the next frame', () => {
    const { el, ctx } = setup();
    fireEvent.mouseDown(el, { button: 0, clientX: 100, clientY: 100 });
    fireEvent.mouseMove(el, { clientX: 150, clientY: 120 });
    fireEvent.mouseMove(el, { clientX: 180, clientY: 140 });
    fireEvent.mouseMove(el, { clientX: 200, clientY: 150 });
    const before = ctx.ops.length;
    runFrames();
    expect(ctx.ops.slice(before).filter((op) => op[0] === 'drawImage')).toHaveLength(1);
    const { texts, fills, ops } = lastDrawing(ctx);
    expect(texts[0]).toBe('200 × 100');
    expect(ops.find((op) => op[0] === 'strokeRect')?.slice(1)).toEqual([100, 100, 100, 50]);
    // Four dimmed areas, then the four 8 x 8 corners.
    expect(fills.slice(0, 8)).toEqual([
      [0, 0, 1440, 100],
      [0, 150, 1440, 750],
      [0, 100, 100, 50],
      [200, 100, 1240, 50],
      [96, 96, 8, 8],
      [196, 96, 8, 8],
      [96, 146, 8, 8],
      [196, 146, 8, 8],
    ]);
    fireEvent.mouseUp(el, { button: 0, clientX: 200, clientY: 150 });
  });

  it('a press of another button starts no drag', () => {
    const { el, onSelect } = setup();
    drag(el, [100, 100], [300, 300], 2);
    runFrames();
    expect(onSelect).not.toHaveBeenCalled();
    expect(frames).toHaveLength(0);
  });

  it('Escape anywhere in the window cancels, also without the focus on the canvas', () => {
    const { el, onCancel } = setup();
    el.blur();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    fireEvent.keyDown(window, { key: 'Enter' });
    expect(onCancel).toHaveBeenCalledTimes(1);
  });

  it('a new image drops the selection; a resize follows the window', () => {
    const { el, ctx, view, onSelect, onCancel } = setup();
    fireEvent.mouseDown(el, { button: 0, clientX: 100, clientY: 100 });
    fireEvent.mouseMove(el, { clientX: 200, clientY: 150 });
    runFrames();
    fireEvent.mouseUp(el, { button: 0, clientX: 200, clientY: 150 });
    view.rerender(
      <RegionSelector image={capture(1920, 1080)} mode="region" onSelect={onSelect} onCancel={onCancel} stopLabel="x" />,
    );
    expect(lastDrawing(ctx).texts).toEqual([REGION_HINT]);
    setWindow(1000, 500, 1);
    fireEvent(window, new Event('resize'));
    expect([el.width, el.height]).toEqual([1000, 500]);
    expect(lastDrawing(ctx).fills[0]).toEqual([0, 0, 1000, 500]);
  });
});
