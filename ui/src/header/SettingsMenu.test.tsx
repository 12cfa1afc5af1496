import { cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { NATIVE_DEFAULTS, panelRoot, startPanel, type PanelNative } from '../panel/testing/panelFixture';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  document.documentElement.style.fontSize = '';
});

const menu = () => document.querySelector('.settings-menu') as HTMLElement | null;
const openMenu = () => fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
const recorder = (binding: string) => document.querySelector(`[data-binding="${binding}"]`) as HTMLButtonElement;
const switchOf = (label: string) => document.querySelector(`[data-setting="${label}"]`) as HTMLButtonElement;
const pushedFor = (native: PanelNative, mode: string) =>
  native.named('set_capture_shortcut').filter((c) => c.args.mode === mode).map((c) => c.args.shortcut);

describe('Settings menu', () => {
  it('opens and closes on the settings button, closes on Escape and on a press outside', async () => {
    const { native } = await startPanel({});
    openMenu();
    expect(menu()).not.toBeNull();
    expect(screen.getByRole('button', { name: 'Settings' }).className).toContain('is-open');
    openMenu();
    expect(menu()).toBeNull();

    openMenu();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(menu()).toBeNull();

    openMenu();
    fireEvent.mouseDown(screen.getByRole('button', { name: 'Settings' }));
    expect(menu()).not.toBeNull();
    const resumes = native.named('resume_capture_shortcuts').length;
    fireEvent.mouseDown(document.body);
    expect(menu()).toBeNull();
    expect(native.named('resume_capture_shortcuts')).toHaveLength(resumes + 1);
  });

  it('every section starts unfolded and folds on its header', async () => {
    await startPanel({});
    openMenu();
    const headers = menu()!.querySelectorAll('.menu-section__header');
    expect([...headers].map((h) => h.textContent)).toEqual([
      'Text Size▲',
      'Panels▲',
      'System▲',
      'Position▲',
      'Themes▲',
      'Default Folder Icon▲',
      'Screen Capture▲',
    ]);
    fireEvent.click(headers[4]);
    expect(headers[4].textContent).toBe('Themes▼');
    expect(document.querySelector('[data-theme-id="matrix"]')).toBeNull();
  });

  it('a stored null text size shows 13px; "+" gives 14, "Reset" 15; the ends disable their step', async () => {
    await startPanel({ fontSize: null });
    openMenu();
    const value = () => menu()!.querySelector('.text-size__value')!.textContent;
    expect(value()).toBe('13px');
    fireEvent.click(screen.getByTitle('Larger'));
    expect(value()).toBe('14px');
    expect(document.documentElement.style.fontSize).toBe('14px');
    fireEvent.click(screen.getByTitle('Reset to default (15px)'));
    expect(value()).toBe('15px');
    fireEvent.click(screen.getByTitle('21px'));
    expect((screen.getByTitle('Larger') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByTitle('11px'));
    expect((screen.getByTitle('Smaller') as HTMLButtonElement).disabled).toBe(true);
    expect(menu()!.querySelector('.text-size__bar.is-current')!.getAttribute('title')).toBe('11px');
  });

  it('a Panels row flips its section and closes the menu; a System row leaves it open', async () => {
    await startPanel({});
    openMenu();
    fireEvent.click(switchOf('Terminal'));
    expect(menu()).toBeNull();
    expect(document.querySelector('[data-section="terminal"]')).not.toBeNull();

    openMenu();
    fireEvent.click(switchOf('Hover'));
    expect(menu()).not.toBeNull();
    expect(switchOf('Hover').getAttribute('aria-checked')).toBe('true');
  });

  it('"Always on Top" is mirrored to the native side', async () => {
    const { native } = await startPanel({});
    openMenu();
    fireEvent.click(switchOf('Always on Top'));
    await waitFor(() => expect(native.named('set_always_on_top').at(-1)!.args).toEqual({ enabled: true }));
  });

  it('"Launch on Startup" shows the plugin state and flips it; a failure keeps the shown state', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { native } = await startPanel({}, {
      'plugin:autostart|is_enabled': () => true,
      'plugin:autostart|disable': () => {
        throw new Error('no autostart folder');
      },
    });
    openMenu();
    await waitFor(() => expect(switchOf('Launch on Startup').getAttribute('aria-checked')).toBe('true'));
    fireEvent.click(switchOf('Launch on Startup'));
    await waitFor(() => expect(errors).toHaveBeenCalledWith('Autostart toggle failed:', 'no autostart folder'));
    expect(native.named('plugin:autostart|disable')).toHaveLength(1);
    expect(switchOf('Launch on Startup').getAttribute('aria-checked')).toBe('true');
  });

  it('the side buttons dock the panel again at the panel width', async () => {
    const { native } = await startPanel({});
    openMenu();
    const right = screen.getByText('Right ►');
    expect(right.className).toContain('is-current');
    fireEvent.click(screen.getByText('◄ Left'));
    await waitFor(() => expect(native.named('plugin:window|set_position').at(-1)!.args).toEqual({ x: 0, y: 0 }));
    expect(native.named('plugin:window|set_size').at(-1)!.args).toEqual({ width: 210, height: 1038 });
    expect(screen.getByTitle('Collapse').textContent).toBe('◀');
  });

  it('a theme row selects its theme and leaves the menu open; the current row is marked', async () => {
    await startPanel({});
    openMenu();
    const rows = [...document.querySelectorAll('[data-theme-id]')];
    expect(rows).toHaveLength(12);
    expect(rows[0].getAttribute('title')).toBe("Orvanta's original neon green");
    expect(document.querySelector('[data-theme-id="default"]')!.textContent).toContain('✓');
    fireEvent.click(document.querySelector('[data-theme-id="dadmode"]')!);
    expect(panelRoot().getAttribute('data-theme')).toBe('dadmode');
    expect(menu()).not.toBeNull();
    expect(document.querySelector('[data-theme-id="dadmode"]')!.getAttribute('aria-selected')).toBe('true');
  });

  it('theme rows are of one height whatever font the chosen theme brings', async () => {
    // The menu's own style sheet (the tests otherwise run without CSS).
    const fs = (await import(/* @vite-ignore */ ['node', 'fs'].join(':'))) as { readFileSync(p: string, e: string): string };
    const style = document.createElement('style');
    const here = decodeURIComponent(import.meta.url.replace(/^file:\/\//, ''));
    style.textContent = fs.readFileSync(here.replace(/[^/]*$/, 'header.css'), 'utf8');
    document.head.append(style);
    try {
      await startPanel({});
      openMenu();
      // A length that does not follow the font: pixels and root sizes only.
      const fixed = (value: string) => value !== '' && !/auto|normal|%|(?<!r)em\b|\bex\b|\bch\b|lh\b/.test(value);
      const seen = new Set<string>();
      for (const id of ['default', 'matrix', 'dungeon', 'vhs', 'dadmode']) {
        fireEvent.click(document.querySelector(`[data-theme-id="${id}"]`)!);
        expect(panelRoot().getAttribute('data-theme')).toBe(id);
        for (const row of document.querySelectorAll('.theme-row')) seen.add(getComputedStyle(row).height);
        expect(getComputedStyle(menu()!).lineHeight).toMatch(/^\d+(\.\d+)?$/);
      }
      expect(seen.size).toBe(1);
      expect([...seen].every(fixed)).toBe(true);
    } finally {
      style.remove();
    }
  });

  it('an unknown stored theme marks no row', async () => {
    await startPanel({ themeId: 'gone' });
    openMenu();
    expect(document.querySelectorAll('.theme-row.is-current')).toHaveLength(0);
  });

  it('the folder icon grid stores "" for "none" and "📁:none" for the empty cell', async () => {
    await startPanel({});
    openMenu();
    const grid = menu()!.querySelector('.folder-icon-grid') as HTMLElement;
    const chosen = () => within(grid).getAllByRole('button').filter((b) => b.getAttribute('aria-pressed') === 'true');
    expect(chosen().map((b) => b.title)).toEqual(['Classic (yellow on Windows)']);
    const [noneWord, noneCode] = within(grid).getAllByTitle('No icon');
    fireEvent.click(noneWord);
    expect(chosen()).toEqual([noneWord]);
    fireEvent.click(noneCode);
    expect(chosen()).toEqual([noneCode]);
  });

  it('shows the version in the footer', async () => {
    await startPanel({});
    openMenu();
    await waitFor(() => expect(menu()!.querySelector('.settings-footer')!.textContent).toBe('Orvanta v0.11.19'));
  });
});

describe('Rebinding', () => {
  it('records a combination: suspends, stores it, resumes, and pushes all nine again', async () => {
    const { native } = await startPanel({});
    await waitFor(() => expect(native.named('set_capture_shortcut')).toHaveLength(9));
    openMenu();
    fireEvent.click(recorder('region_editor'));
    expect(native.named('suspend_capture_shortcuts')).toHaveLength(1);
    expect(recorder('region_editor').textContent).toBe('Press keys…');

    fireEvent.keyDown(window, { key: 'Shift', code: 'ShiftLeft', shiftKey: true });
    expect(recorder('region_editor').textContent).toBe('Shift+…');
    fireEvent.keyDown(window, { key: 'K', code: 'KeyK', ctrlKey: true, shiftKey: true });
    // The native side accepts it first; then it is stored and all nine go out.
    await waitFor(() => expect(recorder('region_editor').textContent).toBe('Ctrl+Shift+K'));
    expect(native.named('set_capture_shortcut')[9].args).toEqual({ mode: 'region_editor', shortcut: 'Ctrl+Shift+K' });
    await waitFor(() => expect(native.named('resume_capture_shortcuts')).toHaveLength(1));
    await waitFor(() => expect(native.named('set_capture_shortcut')).toHaveLength(19));
    expect(native.named('set_capture_shortcut').slice(10).map((c) => c.args.mode)).toEqual([
      'region_editor',
      'scroll_editor',
      'fullscreen_editor',
      'window_editor',
      'region_instant',
      'scroll_instant',
      'fullscreen_instant',
      'window_instant',
      'toggle_panel',
    ]);
    expect(pushedFor(native, 'region_editor')).toEqual(['Shift+F1', 'Ctrl+Shift+K', 'Ctrl+Shift+K']);
  });

  // The reason as the native side gives it, and as the menu shows it: a
  // binding it names reads as the menu labels it.
  const bare = "shortcut 'A' needs a modifier (Ctrl, Alt, Shift or Super) unless it is a function key";
  it.each([
    ['a bare key', { key: 'a', code: 'KeyA' }, 'A', bare, bare],
    [
      'a key of another binding',
      { key: 'F2', code: 'F2', shiftKey: true },
      'Shift+F2',
      "shortcut 'Shift+F2' is already bound to 'scroll_editor'",
      "shortcut 'Shift+F2' is already bound to Scroll (With editor)",
    ],
    [
      'an instant binding',
      { key: 'F4', code: 'F4', ctrlKey: true },
      'Ctrl+F4',
      "shortcut 'Ctrl+F4' is already bound to 'window_instant'",
      "shortcut 'Ctrl+F4' is already bound to Window (Instant File)",
    ],
    [
      'the panel toggle',
      { key: 'Escape', code: 'Escape', shiftKey: true },
      'Shift+Escape',
      "shortcut 'Shift+Escape' is already bound to 'toggle_panel'",
      "shortcut 'Shift+Escape' is already bound to Show / Hide (Panel Toggle)",
    ],
  ])('a combination the native side refuses (%s) keeps the old binding and shows why', async (_name, press, accelerator, refusal, shown) => {
    const { native } = await startPanel({}, {
      set_capture_shortcut: (args) => {
        if (args.mode === 'region_editor' && args.shortcut === accelerator) throw refusal;
        return args.shortcut;
      },
    });
    await waitFor(() => expect(native.named('set_capture_shortcut')).toHaveLength(9));
    openMenu();
    fireEvent.click(recorder('region_editor'));
    fireEvent.keyDown(window, press);
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe(shown));
    expect(recorder('region_editor').textContent).toBe('Shift+F1');
    await waitFor(() => expect(native.named('resume_capture_shortcuts')).toHaveLength(1));
    // The record is unchanged, so the nine are not pushed again.
    expect(native.named('set_capture_shortcut')).toHaveLength(10);
    // The next recording starts without the old reason.
    fireEvent.click(recorder('region_editor'));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('Escape ends a recording without change and leaves the menu open; the toggle binding has its own field', async () => {
    const { native } = await startPanel({});
    openMenu();
    fireEvent.click(recorder('toggle_panel'));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(menu()).not.toBeNull();
    expect(recorder('toggle_panel').textContent).toBe('Shift+Escape');
    fireEvent.click(recorder('toggle_panel'));
    fireEvent.keyDown(window, { key: 't', code: 'KeyT', altKey: true });
    await waitFor(() => expect(pushedFor(native, 'toggle_panel').at(-1)).toBe('Alt+T'));
  });

  it('clicking another recorder moves the recording there', async () => {
    const { native } = await startPanel({});
    openMenu();
    fireEvent.click(recorder('region_editor'));
    fireEvent.click(recorder('window_instant'));
    expect(native.named('suspend_capture_shortcuts')).toHaveLength(2);
    expect(recorder('region_editor').textContent).toBe('Shift+F1');
    fireEvent.keyDown(window, { key: 'F9', code: 'F9', ctrlKey: true });
    await waitFor(() => expect(recorder('window_instant').textContent).toBe('Ctrl+F9'));
    expect(recorder('region_editor').textContent).toBe('Shift+F1');
  });

  it('"Reset defaults" shows the native defaults in all nine recorders', async () => {
    const { native } = await startPanel({
      captureShortcuts: { region_editor: 'Alt+1', window_instant: 'Alt+4' },
      togglePanelShortcut: 'Alt+T',
    });
    openMenu();
    fireEvent.click(screen.getByText('Reset defaults'));
    await waitFor(() => expect(recorder('toggle_panel').textContent).toBe('Shift+Escape'));
    for (const [binding, accelerator] of Object.entries(NATIVE_DEFAULTS)) {
      expect(recorder(binding).textContent).toBe(accelerator);
    }
    expect(native.named('reset_capture_shortcuts')).toHaveLength(1);
    expect(native.named('resume_capture_shortcuts')).toHaveLength(1);
  });

  it('a failed reset writes "reset failed" and keeps the bindings', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await startPanel({ captureShortcuts: { region_editor: 'Alt+1' } }, {
      reset_capture_shortcuts: () => {
        throw new Error('nope');
      },
    });
    openMenu();
    fireEvent.click(screen.getByText('Reset defaults'));
    await waitFor(() => expect(errors).toHaveBeenCalledWith('reset failed', 'nope'));
    expect(recorder('region_editor').textContent).toBe('Alt+1');
    expect(recorder('scroll_editor').textContent).toBe('—');
  });

  it('a collapse during a recording resumes the shortcuts', async () => {
    const { native } = await startPanel({});
    openMenu();
    fireEvent.click(recorder('scroll_editor'));
    fireEvent.click(screen.getByTitle('Collapse'));
    await waitFor(() => expect(document.querySelector('.collapsed-bar')).not.toBeNull());
    await waitFor(() => expect(native.named('resume_capture_shortcuts')).toHaveLength(1));
  });
});
