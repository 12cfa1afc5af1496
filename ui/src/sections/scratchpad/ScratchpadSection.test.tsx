import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { NoteTab, Pouchel } from '../../data/appData';
import { ScratchpadSection, type NoteFormat } from '../ScratchpadSection';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  document.body.className = '';
});

const tab = (id: string, name = id, content = ''): NoteTab => ({ id, name, content });

function mount(initial: NoteTab[], active = initial[0].id, pouchel: Pouchel | null = null) {
  const saves: NoteFormat[] = [];
  const selected: string[] = [];
  function Harness() {
    const [tabs, setTabs] = useState(initial);
    const [activeId, setActiveId] = useState(active);
    return (
      <>
        <input data-testid="outside" />
        <ScratchpadSection
          tabs={tabs}
          activeTabId={activeId}
          activePouchel={pouchel}
          onTabsChange={setTabs}
          onActiveTabChange={(id) => {
            selected.push(id);
            setActiveId(id);
          }}
          onSaveToPouchel={(f) => saves.push(f)}
        />
      </>
    );
  }
  render(<Harness />);
  return { saves, selected };
}

const tabNames = () => screen.getAllByTestId('note-tab').map((el) => el.textContent?.replace('×', ''));
const currentName = () =>
  screen
    .getAllByTestId('note-tab')
    .find((el) => el.dataset.current === 'true')
    ?.textContent?.replace('×', '');
const area = () => screen.getByTestId('note-textarea') as HTMLTextAreaElement;
const noteTab = (name: string) => screen.getAllByTestId('note-tab').find((el) => el.textContent?.startsWith(name))!;
const key = (target: Element, init: KeyboardEventInit) => fireEvent.keyDown(target, init);

describe('tabs', () => {
  it('adds a tab named by the next free number, selected, with an id from the clock', () => {
    vi.spyOn(Date, 'now').mockReturnValue(1700000000000);
    const { selected } = mount([tab('default', 'Note'), tab('tab-1', 'Note 3')]);
    fireEvent.click(screen.getByTestId('note-tab-add'));
    expect(tabNames()).toEqual(['Note', 'Note 3', 'Note 2']);
    expect(selected).toEqual(['tab-1700000000000']);
    expect(currentName()).toBe('Note 2');
  });

  it.each([
    ['"+"', () => fireEvent.click(screen.getByTestId('note-tab-add'))],
    ['Ctrl+Shift+T', () => key(area(), { key: 'T', ctrlKey: true, shiftKey: true })],
  ])('a tab added with %s is ready for typing: its text area has the focus', (_name, add) => {
    mount([tab('default', 'Note', 'first')]);
    screen.getByTestId('note-tab-add').focus();
    add();
    expect(currentName()).toBe('Note 2');
    expect(document.activeElement).toBe(area());
    expect(area().value).toBe('');
  });

  it.each([
    ['b', 'b', 'a'],
    ['a', 'a', 'b'],
  ])('closing %s while %s is selected selects %s', (closed, selected, expected) => {
    mount([tab('a'), tab('b'), tab('c')], selected);
    fireEvent.click(within(noteTab(closed)).getByTestId('note-tab-close'));
    expect(currentName()).toBe(expected);
    expect(tabNames()).not.toContain(closed);
  });

  it('has no close button and ignores Ctrl+W with a single tab', () => {
    mount([tab('a', 'Only', 'keep')]);
    expect(screen.queryByTestId('note-tab-close')).toBeNull();
    area().focus();
    key(area(), { key: 'w', ctrlKey: true });
    expect(tabNames()).toEqual(['Only']);
  });

  it('renames on a double-click, keeping keys inside the box away from the page shortcuts', () => {
    mount([tab('a', 'Note'), tab('b', 'Other')]);
    fireEvent.doubleClick(noteTab('Note'));
    const input = screen.getByTestId('note-tab-rename-input') as HTMLInputElement;
    expect(document.activeElement).toBe(input);
    key(input, { key: 'w', ctrlKey: true });
    expect(tabNames()).toHaveLength(2);
    fireEvent.change(input, { target: { value: '  Ideas ' } });
    key(input, { key: 'Enter' });
    expect(tabNames()).toEqual(['Ideas', 'Other']);
    fireEvent.doubleClick(noteTab('Ideas'));
    fireEvent.change(screen.getByTestId('note-tab-rename-input'), { target: { value: '  ' } });
    fireEvent.blur(screen.getByTestId('note-tab-rename-input'));
    expect(tabNames()).toEqual(['Ideas', 'Other']);
  });

  it.each([
    [4, 3, false], // a distance of exactly 5 px is a click
    [4, 4, true],
  ])('a tab press moved (%d, %d) px starts a drag: %s', (dx, dy, drags) => {
    const { selected } = mount([tab('a'), tab('b')]);
    const strip = screen.getByTestId('note-tabstrip');
    fireEvent.pointerDown(noteTab('b'), { button: 0, clientX: 50, clientY: 10, pointerId: 1 });
    fireEvent.pointerMove(strip, { clientX: 50 + dx, clientY: 10 + dy, pointerId: 1 });
    expect(!!screen.queryByTestId('note-tab-ghost')).toBe(drags);
    fireEvent.pointerUp(strip, { clientX: 50 + dx, clientY: 10 + dy, pointerId: 1 });
    expect(selected).toEqual(drags ? [] : ['b']);
  });

  it('moves a tab dragged past the last tab to the end, showing the placeholder there', () => {
    mount([tab('a'), tab('b'), tab('c')]);
    ['a', 'b', 'c'].forEach((name, i) =>
      vi.spyOn(noteTab(name), 'getBoundingClientRect').mockReturnValue(
        DOMRect.fromRect({ x: i * 60, y: 0, width: 60, height: 20 }),
      ),
    );
    const strip = screen.getByTestId('note-tabstrip');
    fireEvent.pointerDown(noteTab('a'), { button: 0, clientX: 10, clientY: 10, pointerId: 1 });
    fireEvent.pointerMove(strip, { clientX: 20, clientY: 10, pointerId: 1 });
    fireEvent.pointerMove(strip, { clientX: 200, clientY: 10, pointerId: 1 });
    const placeholder = screen.getByTestId('note-tab-placeholder');
    expect(placeholder.textContent).toBe('a');
    expect(placeholder.style.background).toBe('rgba(57, 255, 20, 0.07)');
    expect(document.body.classList.contains('tab-dragging')).toBe(true);
    fireEvent.pointerUp(strip, { clientX: 200, clientY: 10, pointerId: 1 });
    expect(tabNames()).toEqual(['b', 'c', 'a']);
    expect(document.body.classList.contains('tab-dragging')).toBe(false);
  });
});

describe('the current tab in view', () => {
  // A laid-out strip: tabs of one width side by side, the strip as wide as
  // the panel lets it be; both change as the panel's width and text size do.
  const layout = { tab: 60, strip: 150 };
  const observers: { callback: ResizeObserverCallback; targets: Set<Element> }[] = [];
  const resize = (el: Element) =>
    act(() => {
      for (const o of observers) if (o.targets.has(el)) o.callback([], {} as ResizeObserver);
    });
  const stripEl = () => screen.getByTestId('note-tabstrip');
  const tabIndex = (el: HTMLElement) => Array.from(el.parentElement!.querySelectorAll('[data-tabid]')).indexOf(el);
  const inView = (name: string) => {
    const el = noteTab(name);
    const left = tabIndex(el) * layout.tab;
    return left >= stripEl().scrollLeft && left + layout.tab <= stripEl().scrollLeft + layout.strip;
  };

  beforeEach(() => {
    layout.tab = 60;
    layout.strip = 150;
    observers.length = 0;
    vi.stubGlobal(
      'ResizeObserver',
      class {
        targets = new Set<Element>();
        constructor(callback: ResizeObserverCallback) {
          observers.push({ callback, targets: this.targets });
        }
        observe(el: Element) {
          this.targets.add(el);
        }
        disconnect() {
          this.targets.clear();
        }
      },
    );
    const own = (el: HTMLElement, name: string) => el.matches?.(name);
    vi.spyOn(HTMLElement.prototype, 'offsetLeft', 'get').mockImplementation(function (this: HTMLElement) {
      return own(this, '[data-tabid]') ? tabIndex(this) * layout.tab : 0;
    });
    vi.spyOn(HTMLElement.prototype, 'offsetWidth', 'get').mockImplementation(function (this: HTMLElement) {
      return own(this, '[data-tabid]') ? layout.tab : 0;
    });
    vi.spyOn(Element.prototype, 'clientWidth', 'get').mockImplementation(function (this: Element) {
      return this.matches('[data-testid=note-tabstrip]') ? layout.strip : 0;
    });
    vi.spyOn(Element.prototype, 'scrollWidth', 'get').mockImplementation(function (this: Element) {
      return this.matches('[data-testid=note-tabstrip]') ? this.querySelectorAll('[data-tabid]').length * layout.tab : 0;
    });
  });
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ['the panel grows narrower', () => (layout.strip = 90), () => stripEl()],
    ['the text grows larger', () => (layout.tab = 110), () => noteTab('e')],
  ])('stays in view when %s', (_name, change, resized) => {
    mount(['a', 'b', 'c', 'd', 'e', 'f'].map((id) => tab(id)), 'e');
    expect(inView('e')).toBe(true);
    change();
    expect(inView('e')).toBe(false);
    resize(resized());
    expect(inView('e')).toBe(true);
  });

  it('a size change during a tab drag leaves the strip where it is', () => {
    mount(['a', 'b', 'c', 'd', 'e', 'f'].map((id) => tab(id)), 'e');
    const before = stripEl().scrollLeft;
    fireEvent.pointerDown(noteTab('a'), { button: 0, clientX: 10, clientY: 5, pointerId: 1 });
    fireEvent.pointerMove(stripEl(), { clientX: 30, clientY: 5, pointerId: 1 });
    expect(screen.getByTestId('note-tab-ghost')).toBeTruthy();
    layout.strip = 90;
    resize(stripEl());
    expect(stripEl().scrollLeft).toBe(before);
  });
});

describe('find and replace', () => {
  function openBar() {
    fireEvent.click(screen.getByTestId('find-toggle'));
    return {
      find: screen.getByTestId('find-input') as HTMLInputElement,
      replace: screen.getByTestId('replace-input') as HTMLInputElement,
      count: () => screen.getByTestId('find-count').textContent,
      all: () => screen.getByTestId('replace-all') as HTMLButtonElement,
    };
  }

  it('takes the text literally in plain mode and as a pattern in regex mode', () => {
    mount([tab('a', 'Note', 'a.b axb')]);
    const bar = openBar();
    fireEvent.change(bar.find, { target: { value: 'a.b' } });
    expect(bar.count()).toBe('1');
    fireEvent.click(screen.getByTestId('find-regex-toggle'));
    expect(screen.getByTestId('find-regex-toggle').title).toBe('Regex ON');
    expect(bar.count()).toBe('2');
    fireEvent.click(screen.getByTestId('find-regex-toggle'));
    fireEvent.change(bar.replace, { target: { value: 'x' } });
    fireEvent.click(bar.all());
    expect(area().value).toBe('x axb');
  });

  it('shows "!" and disables "All" for a pattern that does not compile, and Enter replaces nothing', () => {
    mount([tab('a', 'Note', 'a(b')]);
    const bar = openBar();
    fireEvent.click(screen.getByTestId('find-regex-toggle'));
    fireEvent.change(bar.find, { target: { value: '(' } });
    expect(bar.count()).toBe('!');
    expect(bar.find.classList.contains('has-error')).toBe(true);
    expect(bar.all().disabled).toBe(true);
    key(bar.find, { key: 'Enter' });
    expect(area().value).toBe('a(b');
    fireEvent.click(screen.getByTestId('find-regex-toggle'));
    expect(bar.count()).toBe('1');
  });

  it('replaces every match with the empty text on Enter in the find box, even when the count shows none yet', () => {
    mount([tab('a', 'Note', 'Cat cat CAT dog')]);
    const bar = openBar();
    expect(bar.count()).toBe('');
    expect(bar.all().disabled).toBe(true);
    fireEvent.change(bar.find, { target: { value: 'cat ' } });
    key(bar.find, { key: 'Enter' });
    expect(area().value).toBe('dog');
  });

  it('counts the matches of the current tab only', () => {
    mount([tab('a', 'One', 'x x'), tab('b', 'Two', 'x')], 'b');
    const bar = openBar();
    fireEvent.change(bar.find, { target: { value: 'x' } });
    expect(bar.count()).toBe('1');
  });

  it('opens on Ctrl+H wherever the focus is, focuses the find box 50 ms later, and closes on Escape into the text', () => {
    vi.useFakeTimers();
    mount([tab('a')]);
    const outside = screen.getByTestId('outside');
    outside.focus();
    key(outside, { key: 'h', ctrlKey: true });
    expect(screen.getByTestId('find-bar')).toBeTruthy();
    act(() => void vi.advanceTimersByTime(49));
    expect(document.activeElement).toBe(outside);
    act(() => void vi.advanceTimersByTime(1));
    expect(document.activeElement).toBe(screen.getByTestId('find-input'));
    key(screen.getByTestId('find-input'), { key: 'Escape' });
    expect(screen.queryByTestId('find-bar')).toBeNull();
    expect(document.activeElement).toBe(area());
    key(document.body, { key: 'H', ctrlKey: true });
    expect(screen.getByTestId('find-bar')).toBeTruthy();
    key(document.body, { key: 'x', code: 'KeyH', ctrlKey: true });
    expect(screen.queryByTestId('find-bar')).toBeNull();
  });

  it('closes with ✕ and gives the focus to the text', () => {
    mount([tab('a')]);
    openBar();
    fireEvent.click(screen.getByTestId('find-close'));
    expect(screen.queryByTestId('find-bar')).toBeNull();
    expect(document.activeElement).toBe(area());
  });
});

describe('page shortcuts', () => {
  it('acts on Ctrl+W, Ctrl+D and Ctrl+Shift+T only while the section is engaged or the bar is open', () => {
    mount([tab('a'), tab('b'), tab('c')]);
    const outside = screen.getByTestId('outside');
    outside.focus();
    key(outside, { key: 'w', ctrlKey: true });
    expect(tabNames()).toHaveLength(3);

    fireEvent.pointerDown(area());
    key(document.body, { key: 'd', ctrlKey: true });
    expect(tabNames()).toEqual(['b', 'c']);
    key(document.body, { key: 'T', ctrlKey: true, shiftKey: true });
    expect(tabNames()).toEqual(['b', 'c', 'Note']);
    key(document.body, { key: 'w', ctrlKey: true, shiftKey: true });
    expect(tabNames()).toHaveLength(3);

    // The focus leaves the section: no longer engaged.
    area().focus();
    fireEvent.blur(area(), { relatedTarget: outside });
    outside.focus();
    key(outside, { key: 'w', ctrlKey: true });
    expect(tabNames()).toHaveLength(3);

    // With the bar open, Ctrl+W from a field elsewhere closes the current note tab.
    key(outside, { key: 'h', ctrlKey: true });
    key(outside, { key: 'w', ctrlKey: true });
    expect(tabNames()).toHaveLength(2);
  });

  it('takes the physical D key as a close key too', () => {
    mount([tab('a'), tab('b')]);
    area().focus();
    key(area(), { key: 'x', code: 'KeyD', ctrlKey: true });
    expect(tabNames()).toEqual(['b']);
  });
});

describe('text, format and save', () => {
  it('reports every edit into the current tab', () => {
    mount([tab('a', 'One', 'first'), tab('b', 'Two', 'second')], 'b');
    expect(area().value).toBe('second');
    fireEvent.change(area(), { target: { value: 'changed' } });
    fireEvent.click(noteTab('One'));
    expect(area().value).toBe('first');
    fireEvent.click(noteTab('Two'));
    expect(area().value).toBe('changed');
  });

  it('warns about invalid JSON only with the json format, and saves as asked', () => {
    const pouchel = { id: 'p', name: 'Docs', path: '/d' };
    const { saves } = mount([tab('a', 'Note', '{a: 1}')], 'a', pouchel);
    expect(screen.queryByTestId('note-json-warning')).toBeNull();
    fireEvent.click(screen.getByTestId('note-format-button'));
    const options = screen.getAllByTestId('note-format-option');
    expect(options.map((o) => o.textContent)).toEqual(['.txt', '.json', '.md']);
    fireEvent.click(options[1]);
    expect(screen.queryByTestId('note-format-menu')).toBeNull();
    expect(screen.getByTestId('note-format-button').textContent).toBe('.json ▾');
    expect(screen.getByTestId('note-json-warning').textContent).toContain('Invalid JSON syntax — file will save as-is');
    fireEvent.change(area(), { target: { value: '{"a": 1}' } });
    expect(screen.queryByTestId('note-json-warning')).toBeNull();
    const save = screen.getByTestId('note-save-button') as HTMLButtonElement;
    expect(save.textContent).toBe('→ Docs');
    expect(save.title).toBe('Save as .json to Docs');
    fireEvent.click(save);
    expect(saves).toEqual(['json']);
  });

  it('disables saving for a blank note or without an active pouchel', () => {
    mount([tab('a', 'Note', 'text')]);
    const save = screen.getByTestId('note-save-button') as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    expect(save.textContent).toBe('Save to pouchel');
    expect(save.title).toBe('Select a pouchel first');
    cleanup();
    mount([tab('a', 'Note', '   ')], 'a', { id: 'p', name: 'Docs', path: '/d' });
    expect((screen.getByTestId('note-save-button') as HTMLButtonElement).disabled).toBe(true);
  });

  it('closes the format menu on a press outside it', () => {
    mount([tab('a')]);
    fireEvent.click(screen.getByTestId('note-format-button'));
    expect(screen.getByTestId('note-format-button').textContent).toBe('.txt ▴');
    fireEvent.mouseDown(area());
    expect(screen.queryByTestId('note-format-menu')).toBeNull();
  });
});
