import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ThemeProvider } from '../theme/ThemeProvider';
import { FolderIconGrid, type FolderIconGridProps } from './FolderIconGrid';
import { folderIcons, pouchelIconCode } from './folderIcons';
import { renderFolderIcon } from './renderFolderIcon';

afterEach(cleanup);

function drawn(code: string): HTMLElement {
  const { container } = render(<div data-testid="host">{renderFolderIcon(code)}</div>);
  return container.firstElementChild as HTMLElement;
}

describe('renderFolderIcon', () => {
  it.each([
    ['📁:yellow', 'sepia(1) saturate(300%) brightness(1.15)'],
    ['📁:white', 'grayscale(1) brightness(8)'],
    ['📁:black', 'grayscale(1) brightness(0.15) contrast(3)'],
  ])('draws %s as the folder emoji under a filter', (code, filter) => {
    const host = drawn(code);
    const span = host.querySelector('span')!;
    expect(host.textContent).toBe('📁');
    expect(span.style.filter).toBe(filter);
  });

  it('draws the neon folder as a one-em outline in neon green', () => {
    const svg = drawn('📁:neon').querySelector('svg')!;
    expect(svg.getAttribute('viewBox')).toBe('0 0 22 18');
    expect(svg.getAttribute('width')).toBe('1em');
    expect(svg.getAttribute('height')).toBe('1em');
    expect(svg.getAttribute('fill')).toBe('none');
    expect(svg.style.display).toBe('inline-block');
    expect(svg.style.verticalAlign).toBe('-0.15em');
    expect(svg.style.filter).toBe('drop-shadow(0 0 3px #39ff14)');
    const path = svg.querySelector('path')!;
    expect(path.getAttribute('d')).toBe(
      'M1 4 C1 2.3 2.3 1 4 1 L8.5 1 L10.5 3 L18 3 C19.7 3 21 4.3 21 6 L21 15 C21 16.7 19.7 18 18 18 L4 18 C2.3 18 1 16.7 1 15 Z',
    );
    expect(path.getAttribute('stroke')).toBe('#39ff14');
    expect(path.getAttribute('stroke-width')).toBe('1.5');
    expect(path.getAttribute('stroke-linejoin')).toBe('round');
  });

  it.each([
    ['📁:none', ''],
    ['', ''],
    ['📁', '📁'],
    ['📂', '📂'],
    ['🗂', '🗂'],
    ['🦄', '🦄'],
    ['work', 'work'],
    ['📁:purple', '📁:purple'],
  ])('draws %j as the plain text %j', (code, text) => {
    const host = drawn(code);
    expect(host.innerHTML).toBe(text);
  });
});

describe('pouchelIconCode', () => {
  it.each([
    [undefined, undefined, '📁'],
    [undefined, '📦', '📦'],
    [undefined, '', ''],
    ['', '📦', ''],
    ['🔐', '📦', '🔐'],
    ['📁:none', undefined, '📁:none'],
  ])('own %j with default %j shows %j', (own, folderIcon, expected) => {
    expect(pouchelIconCode(own, folderIcon)).toBe(expected);
  });
});

function cells() {
  return screen.getAllByRole('button').filter((b) => b.classList.contains('folder-icon-cell'));
}
function chosenIndexes() {
  return cells().flatMap((c, i) => (c.getAttribute('aria-pressed') === 'true' ? [i] : []));
}

const TABLE_TITLES = folderIcons.map((c) => c.label);

describe('FolderIconGrid', () => {
  it('offers a pouchel "default", "none" and every code but the empty folder', () => {
    render(<FolderIconGrid variant="pouchel" value={undefined} onChoose={() => {}} onBack={() => {}} />);
    expect(cells().map((c) => c.title)).toEqual(['Use default icon', 'No icon', ...TABLE_TITLES.slice(1)]);
    expect(cells()[0].textContent).toBe('↩default');
    expect(cells()[1].textContent).toBe('—none');
    expect(screen.getByTitle('Back').textContent).toBe('←');
    expect(screen.getByText('Choose icon')).toBeTruthy();
  });

  it('offers the settings "none" and all seventeen codes, the empty folder as an empty cell', () => {
    render(<FolderIconGrid variant="default" value="📁" onChoose={() => {}} />);
    expect(cells().map((c) => c.title)).toEqual(['No icon', ...TABLE_TITLES]);
    expect(cells()[0].textContent).toBe('none');
    expect(cells()[1].textContent).toBe('');
  });

  it('offers the terminal all seventeen codes, the empty folder as a dimmed dash', () => {
    render(<FolderIconGrid variant="terminal" value="📁" onChoose={() => {}} />);
    expect(cells().map((c) => c.title)).toEqual(TABLE_TITLES);
    expect(cells()[0].querySelector('.folder-icon-cell__dim')!.textContent).toBe('—');
    expect(screen.getByText('Terminal Icon')).toBeTruthy();
  });

  type Case = [string, FolderIconGridProps['variant'], string | undefined, number[]];
  it.each<Case>([
    ['a pouchel without its own icon', 'pouchel', undefined, [0]],
    ['a pouchel with no icon', 'pouchel', '', [1]],
    ['a pouchel with a table code', 'pouchel', '📁:neon', [6]],
    ['a pouchel with the empty folder', 'pouchel', '📁:none', []],
    ['a pouchel with a code outside the table', 'pouchel', '🦄', []],
    ['dividers without the variation selector', 'pouchel', '🗂', []],
    ['dividers with it', 'pouchel', '🗂️', [8]],
    ['no stored default icon', 'default', undefined, [2]],
    ['the default icon "none"', 'default', '', [0]],
    ['the default empty folder', 'default', '📁:none', [1]],
    ['the default tag', 'default', '🏷️', [17]],
    ['no stored terminal icon', 'terminal', undefined, [1]],
    ['the terminal empty folder', 'terminal', '📁:none', [0]],
    ['a terminal word', 'terminal', 'none', []],
  ])('marks the chosen cell for %s', (_what, variant, value, chosen) => {
    const props =
      variant === 'pouchel'
        ? { variant, value, onChoose: () => {}, onBack: () => {} }
        : { variant, value, onChoose: () => {} };
    render(<FolderIconGrid {...(props as FolderIconGridProps)} />);
    expect(chosenIndexes()).toEqual(chosen);
  });

  it('reports a pouchel choice: no value for "default", the empty text for "none", else the code', () => {
    const onChoose = vi.fn();
    const onBack = vi.fn();
    render(<FolderIconGrid variant="pouchel" value="📦" onChoose={onChoose} onBack={onBack} />);
    fireEvent.click(screen.getByTitle('Use default icon'));
    fireEvent.click(screen.getByTitle('No icon'));
    fireEvent.click(screen.getByTitle('Dividers'));
    fireEvent.click(screen.getByTitle('Back'));
    expect(onChoose.mock.calls).toEqual([[undefined], [''], ['🗂️']]);
    expect(onBack).toHaveBeenCalledTimes(1);
  });

  it('reports the settings "none" as the empty text and the empty cell as the empty folder', () => {
    const onChoose = vi.fn();
    render(<FolderIconGrid variant="default" value="📁" onChoose={onChoose} />);
    fireEvent.click(cells()[0]);
    fireEvent.click(cells()[1]);
    fireEvent.click(screen.getByTitle('Neon green folder'));
    expect(onChoose.mock.calls).toEqual([[''], ['📁:none'], ['📁:neon']]);
  });

  it('reports the terminal code clicked', () => {
    const onChoose = vi.fn();
    render(<FolderIconGrid variant="terminal" value="📁" onChoose={onChoose} />);
    fireEvent.click(screen.getByTitle('No icon'));
    fireEvent.click(screen.getByTitle('Toolbox'));
    expect(onChoose.mock.calls).toEqual([['📁:none'], ['🧰']]);
  });

  it("takes the chosen ring and tints from the theme's accent", () => {
    const { container } = render(
      <ThemeProvider themeId="vhs" onThemeChange={() => {}}>
        <FolderIconGrid variant="default" value="📁" onChoose={() => {}} />
      </ThemeProvider>,
    );
    const picker = container.querySelector<HTMLElement>('.folder-icon-picker')!;
    expect(picker.style.getPropertyValue('--fig-accent')).toBe('#ff6b6b');
    expect(picker.style.getPropertyValue('--fig-chosen-bg')).toBe('#ff6b6b22');
    expect(picker.style.getPropertyValue('--fig-hover-bg')).toBe('#ff6b6b1a');
  });
});
