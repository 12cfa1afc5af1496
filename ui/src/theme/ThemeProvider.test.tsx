import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AnimatedBackground } from './AnimatedBackground';
import { DEFAULT_THEME_CONTEXT, ThemeContext, useTheme } from './ThemeContext';
import { ThemeProvider } from './ThemeProvider';
import { installFakeCanvas, installFrameClock, type FrameClock } from './testing/fakeCanvas';
import { THEME_CSS_VARIABLES, themeById, themeCssVariables, themes } from './themes';

const root = document.documentElement;

function Probe() {
  const { theme, themeId, setThemeId, allThemes } = useTheme();
  return (
    <button type="button" data-theme-shown={theme.id} data-id={themeId} data-count={allThemes.length} onClick={() => setThemeId('vhs')}>
      probe
    </button>
  );
}

function rootVariables() {
  return Object.fromEntries(THEME_CSS_VARIABLES.map((name) => [name, root.style.getPropertyValue(name)]));
}

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('ThemeProvider', () => {
  it('puts the theme on the root element and switches it in one step', () => {
    const view = render(
      <ThemeProvider themeId="matrix" onThemeChange={() => {}}>
        <Probe />
      </ThemeProvider>,
    );
    expect(root.getAttribute('data-theme')).toBe('matrix');
    expect(rootVariables()).toEqual(Object.fromEntries(themeCssVariables(themeById('matrix'))));

    view.rerender(
      <ThemeProvider themeId="classic" onThemeChange={() => {}}>
        <Probe />
      </ThemeProvider>,
    );
    expect(root.getAttribute('data-theme')).toBe('classic');
    expect(rootVariables()['--th-app-overlay']).toBe('transparent');
    expect(rootVariables()['--th-bg']).toBe('linear-gradient(180deg, #fefcf4 0%, #faf2dc 100%)');
    expect(screen.getByRole('button').dataset.themeShown).toBe('classic');
  });

  it('sets the variables in the documented order, then the attribute', () => {
    const order: string[] = [];
    vi.spyOn(root.style, 'setProperty').mockImplementation((name: string) => {
      order.push(name);
    });
    vi.spyOn(root, 'setAttribute').mockImplementation((name: string) => {
      order.push(name);
    });
    render(<ThemeProvider themeId="vhs" onThemeChange={() => {}} />);
    expect(order).toEqual([...THEME_CSS_VARIABLES, 'data-theme']);
  });

  it.each([
    ['no-such-theme', 'no-such-theme'],
    [null, 'default'],
    [undefined, 'default'],
  ])('with id %j shows "default" and reports the id %j', (stored, reported) => {
    render(
      <ThemeProvider themeId={stored} onThemeChange={() => {}}>
        <Probe />
      </ThemeProvider>,
    );
    expect(root.getAttribute('data-theme')).toBe('default');
    expect(rootVariables()['--th-accent']).toBe('#39ff14');
    const probe = screen.getByRole('button');
    expect(probe.dataset.themeShown).toBe('default');
    expect(probe.dataset.id).toBe(reported);
  });

  it('hands the change operation and the table to the views', () => {
    const onThemeChange = vi.fn();
    render(
      <ThemeProvider themeId="default" onThemeChange={onThemeChange}>
        <Probe />
      </ThemeProvider>,
    );
    act(() => screen.getByRole('button').click());
    expect(onThemeChange).toHaveBeenCalledWith('vhs');
    expect(screen.getByRole('button').dataset.count).toBe(String(themes.length));
  });

  it('gives the style sheet back its defaults when removed', () => {
    const { unmount } = render(<ThemeProvider themeId="dungeon" onThemeChange={() => {}} />);
    unmount();
    expect(root.hasAttribute('data-theme')).toBe(false);
    expect(Object.values(rootVariables()).every((v) => v === '')).toBe(true);
  });
});

it('gives views outside any provider the default theme and a setter that does nothing', () => {
  render(<Probe />);
  const probe = screen.getByRole('button');
  expect(probe.dataset.themeShown).toBe('default');
  expect(probe.dataset.id).toBe('default');
  expect(() => act(() => probe.click())).not.toThrow();
  expect(root.hasAttribute('data-theme')).toBe(false);
});

describe('AnimatedBackground', () => {
  let clock: FrameClock;
  beforeEach(() => {
    clock = installFrameClock();
    installFakeCanvas();
  });

  const withTheme = (id: string) => (
    <ThemeProvider themeId={id} onThemeChange={() => {}}>
      <AnimatedBackground />
    </ThemeProvider>
  );

  it.each(
    themes.map((t) => [t.id, t.animatedBackground === 'none' ? null : t.animatedBackground] as const),
  )('%s draws the scene %s', (id, scene) => {
    const { container } = render(withTheme(id));
    const canvases = container.querySelectorAll('canvas');
    expect(canvases.length).toBe(scene === null ? 0 : 1);
    if (scene !== null) expect(canvases[0].dataset.scene).toBe(scene);
  });

  it('replaces the old scene with a fresh one, and removes it for a theme without one', () => {
    const removed = vi.spyOn(window, 'removeEventListener');
    const view = render(withTheme('matrix'));
    clock.run(3, 16);
    const matrixFrame = clock.pending()[0];

    view.rerender(withTheme('vaporwave'));
    expect(clock.cancelSpy).toHaveBeenCalledWith(matrixFrame);
    expect(removed.mock.calls.filter((c) => c[0] === 'resize')).toHaveLength(1);
    expect(view.container.querySelector('canvas')!.dataset.scene).toBe('vaporwave');
    expect(clock.pending()).toHaveLength(1);

    view.rerender(withTheme('classic'));
    expect(view.container.querySelector('canvas')).toBeNull();
    expect(clock.pending()).toHaveLength(0);
  });

  it('draws nothing for a scene name it does not know', () => {
    const odd = { ...DEFAULT_THEME_CONTEXT, theme: { ...themeById('matrix'), animatedBackground: 'toString' as never } };
    const { container } = render(
      <ThemeContext.Provider value={odd}>
        <AnimatedBackground />
      </ThemeContext.Provider>,
    );
    expect(container.innerHTML).toBe('');
  });
});
