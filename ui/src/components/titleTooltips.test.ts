import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TOOLTIP_DELAY_MS, installTitleTooltips, tooltipPlace } from './titleTooltips';

let stop: () => void;
beforeEach(() => {
  vi.useFakeTimers();
  document.body.innerHTML = '<button id="gear" title="Settings"><svg id="icon"></svg></button><button id="reset" title="Reset">R</button><span id="plain">x</span>';
  stop = installTitleTooltips();
});
afterEach(() => {
  stop();
  vi.useRealTimers();
  document.body.innerHTML = '';
});

const tip = () => document.querySelector<HTMLElement>('[role=tooltip]');
const el = (id: string) => document.getElementById(id)!;
const over = (id: string, from: Element | null = null) =>
  el(id).dispatchEvent(new MouseEvent('mouseover', { bubbles: true, relatedTarget: from }));
const out = (id: string, to: Element | null = null) =>
  el(id).dispatchEvent(new MouseEvent('mouseout', { bubbles: true, relatedTarget: to }));

describe('title tooltips', () => {
  it('show the title after the delay, in a box the pointer passes through', () => {
    over('icon');
    vi.advanceTimersByTime(TOOLTIP_DELAY_MS - 1);
    expect(tip()).toBeNull();
    vi.advanceTimersByTime(1);
    expect(tip()!.textContent).toBe('Settings');
    expect(tip()!.style.pointerEvents).toBe('none');
  });

  it('go on leaving the element, and a press silences it until the pointer has left', () => {
    over('gear');
    vi.advanceTimersByTime(TOOLTIP_DELAY_MS);
    out('gear', el('plain'));
    expect(tip()).toBeNull();

    over('gear', el('plain'));
    vi.advanceTimersByTime(TOOLTIP_DELAY_MS);
    el('gear').dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    expect(tip()).toBeNull();
    over('icon', el('gear'));
    vi.advanceTimersByTime(TOOLTIP_DELAY_MS * 2);
    expect(tip()).toBeNull();

    out('gear', el('reset'));
    over('reset', el('gear'));
    vi.advanceTimersByTime(TOOLTIP_DELAY_MS);
    expect(tip()!.textContent).toBe('Reset');
  });

  it.each([
    ['below, centred on the element', { left: 100, top: 10, width: 20, height: 20 }, { left: 85, top: 35 }],
    ['kept inside the right edge', { left: 195, top: 10, width: 15, height: 20 }, { left: 156, top: 35 }],
    ['kept inside the left edge', { left: 0, top: 10, width: 10, height: 20 }, { left: 4, top: 35 }],
    ['above when there is no room below', { left: 100, top: 570, width: 20, height: 20 }, { left: 85, top: 545 }],
  ])('%s', (_name, anchor, place) => {
    expect(tooltipPlace(anchor, { width: 50, height: 20 }, { width: 210, height: 600 })).toEqual(place);
  });
});
