import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { TerminalSection } from '../TerminalSection';
import { deferred, flush, native } from '../testing/fakeNative';
import { popoverPlace } from './TerminalIconPopover';
import { LINE_LIMIT, type ShellCommandResult } from './terminalModel';

vi.mock('../../native/core', async () => (await import('../testing/fakeNative')).coreModule);

type Answer = ReturnType<typeof deferred<ShellCommandResult>>;
/** Every run_shell_command call waits for the test to answer it. */
let shell: { args: Record<string, unknown>; answer: Answer }[] = [];
let picked: (string | null)[] = [];

beforeEach(() => {
  shell = [];
  picked = [];
  native.reset((command, args) => {
    if (command === 'run_shell_command') {
      const answer = deferred<ShellCommandResult>();
      shell.push({ args, answer });
      return answer.promise;
    }
    if (command === 'plugin:dialog|open') return picked.shift() ?? null;
    return null;
  });
});
afterEach(() => {
  cleanup();
  document.body.className = '';
});

const input = () => screen.getByTestId('terminal-input') as HTMLInputElement;
const lines = () => screen.queryAllByTestId('terminal-line').map((el) => [el.dataset.lineType, el.textContent]);
const tabNames = () => screen.getAllByTestId('terminal-tab').map((el) => el.textContent?.replace('×', ''));
const currentName = () =>
  screen
    .getAllByTestId('terminal-tab')
    .find((el) => el.dataset.current === 'true')
    ?.textContent?.replace('×', '');

async function answer(i: number, result: Partial<ShellCommandResult>) {
  await act(async () => {
    shell[i].answer.resolve({ stdout: '', stderr: '', cwd: '/home/u', ...result });
    await flush();
  });
}

async function fail(i: number, error: unknown) {
  await act(async () => {
    shell[i].answer.reject(error);
    await flush();
  });
}

function type(command: string) {
  fireEvent.change(input(), { target: { value: command } });
  fireEvent.keyDown(input(), { key: 'Enter' });
}

async function mountReady(icon = '📁', onChange = vi.fn()) {
  render(<TerminalSection terminalIcon={icon} onChangeTerminalIcon={onChange} />);
  await answer(0, { stdout: 'init', cwd: '/home/u' });
  return onChange;
}

describe('start probe', () => {
  it('probes with "echo init" in the start folder and takes the answered folder, hiding its output', async () => {
    await mountReady();
    expect(shell[0].args).toEqual({ command: 'echo init', cwd: '~' });
    expect(lines()).toEqual([['cwd', '📁 /home/u']]);
    expect(screen.getByTestId('terminal-cwd-label').textContent).toBe('/home/u');
  });

  it('drops lines added while the probe was out', async () => {
    render(<TerminalSection onChangeTerminalIcon={vi.fn()} />);
    type('clear');
    expect(lines()).toEqual([['cwd', '📁 ~']]);
    await answer(0, { cwd: '/root' });
    expect(lines()).toEqual([['cwd', '📁 /root']]);
    fireEvent.keyDown(input(), { key: 'ArrowUp' });
    expect(input().value).toBe('clear');
  });

  it('keeps the start folder when the probe fails', async () => {
    render(<TerminalSection onChangeTerminalIcon={vi.fn()} />);
    await fail(0, 'No such file or directory (os error 2)');
    expect(lines()).toEqual([['cwd', '📁 ~']]);
  });
});

describe('running commands', () => {
  it('shows the end of a huge output and says how much is not kept', async () => {
    await mountReady();
    type('yes | head -c 3000000');
    await answer(1, { stdout: 'y\n'.repeat(1_500_000).slice(0, -1), cwd: '/home/u' });
    const shown = lines();
    expect(shown).toHaveLength(LINE_LIMIT);
    expect(shown.every(([type, text]) => type === 'output' && text === 'y')).toBe(true);
    expect(screen.getByTestId('terminal-dropped').textContent).toBe(`… ${1_500_002 - LINE_LIMIT} earlier lines not kept`);
    expect(input().disabled).toBe(false);
    type('clear');
    expect(screen.queryByTestId('terminal-dropped')).toBeNull();
  });

  it('shows the input line, output lines with blank ones, and non-blank error lines', async () => {
    await mountReady();
    type('  ls -a  ');
    expect(shell[1].args).toEqual({ command: 'ls -a', cwd: '/home/u' });
    expect(input().value).toBe('');
    expect(input().disabled).toBe(true);
    expect(screen.getByTestId('terminal-running').textContent).toBe('running…');
    await answer(1, { stdout: 'one\n\nthree', stderr: 'warn\n\n  \n', cwd: '/home/u' });
    expect(lines()).toEqual([
      ['cwd', '📁 /home/u'],
      ['input', '/home/u> ls -a'],
      ['output', 'one'],
      ['output', ''],
      ['output', 'three'],
      ['error', 'warn'],
    ]);
    expect(screen.queryByTestId('terminal-running')).toBeNull();
    expect(input().disabled).toBe(false);
  });

  it('runs one command at a time for the whole section', async () => {
    await mountReady();
    type('sleep 1');
    fireEvent.change(input(), { target: { value: 'ls' } });
    fireEvent.keyDown(input(), { key: 'Enter' });
    // A second tab shares the disabled command line.
    fireEvent.click(screen.getByTestId('terminal-tab-add'));
    expect(input().disabled).toBe(true);
    expect(shell).toHaveLength(2);
  });

  it('follows a change of folder and starts the next input line with it', async () => {
    await mountReady();
    type('cd sub');
    await answer(1, { cwd: '/home/u/sub' });
    expect(lines().at(-1)).toEqual(['cwd', '📁 /home/u/sub']);
    type('pwd');
    expect(shell[2].args).toEqual({ command: 'pwd', cwd: '/home/u/sub' });
    expect(lines().at(-1)).toEqual(['input', '/home/u/sub> pwd']);
    expect(screen.getByTestId('terminal-cwd-label').textContent).toBe('/home/u/sub');
  });

  it('shows a failed call as one error line and keeps the folder', async () => {
    await mountReady();
    type('ls');
    await fail(1, 'Resource temporarily unavailable (os error 11)');
    expect(lines().at(-1)).toEqual(['error', 'Resource temporarily unavailable (os error 11)']);
    type('ls');
    expect(shell[2].args.cwd).toBe('/home/u');
  });

  it.each(['clear', 'CLS', 'Clear'])('handles %j itself: the output becomes the folder line and it is in the history', async (word) => {
    await mountReady();
    type('echo hi');
    await answer(1, { stdout: 'hi' });
    type(word);
    expect(shell).toHaveLength(2);
    expect(lines()).toEqual([['cwd', '📁 /home/u']]);
    expect(input().disabled).toBe(false);
    fireEvent.keyDown(input(), { key: 'ArrowUp' });
    expect(input().value).toBe(word);
  });

  it('delivers an answer to the tab that sent the command', async () => {
    await mountReady();
    type('make');
    fireEvent.keyDown(input(), { key: 'T', ctrlKey: true, shiftKey: true });
    expect(currentName()).toBe('Terminal 2');
    await answer(1, { stdout: 'built' });
    expect(lines()).toEqual([['cwd', '📁 /home/u']]);
    fireEvent.click(screen.getAllByTestId('terminal-tab')[0]);
    expect(lines().at(-1)).toEqual(['output', 'built']);
  });
});

describe('output kept at its end', () => {
  // A laid-out output: its content's height is set by the test, as chunks
  // drawn at their real height would change it.
  const box = { content: 1000, client: 200 };
  let resized: (() => void) | null = null;
  const output = () => screen.getByTestId('terminal-output');
  const userScrolls = (top: number) => {
    output().scrollTop = top;
    fireEvent.scroll(output());
  };
  const contentGrows = (height: number) => {
    box.content = height;
    act(() => resized?.());
  };

  beforeEach(() => {
    box.content = 1000;
    resized = null;
    vi.stubGlobal(
      'ResizeObserver',
      class {
        constructor(callback: () => void) {
          resized = callback;
        }
        observe() {}
        disconnect() {}
      },
    );
    vi.spyOn(Element.prototype, 'scrollHeight', 'get').mockImplementation(function (this: Element) {
      return this.matches('[data-testid=terminal-output]') ? box.content : 0;
    });
    vi.spyOn(Element.prototype, 'clientHeight', 'get').mockImplementation(function (this: Element) {
      return this.matches('[data-testid=terminal-output]') ? box.client : 0;
    });
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it('scrolls to the end again when drawn chunks make it taller, until the user scrolls up', async () => {
    await mountReady();
    type('seq 1 200000');
    await answer(1, { stdout: 'line\n'.repeat(999) + 'last', cwd: '/home/u' });
    expect(output().scrollTop).toBe(1000);
    // The chunks in view turn out taller than estimated.
    contentGrows(3000);
    expect(output().scrollTop).toBe(3000);
    // Content shrinking under the end keeps following as well.
    userScrolls(2800);
    contentGrows(2900);
    expect(output().scrollTop).toBe(2900);

    // The user scrolls up: growth no longer moves the output.
    userScrolls(1200);
    contentGrows(3500);
    expect(output().scrollTop).toBe(1200);
    // Back at the end, it follows again.
    userScrolls(3300);
    contentGrows(4000);
    expect(output().scrollTop).toBe(4000);

    // New lines always scroll to the end.
    userScrolls(100);
    type('echo hi');
    await answer(2, { stdout: 'hi', cwd: '/home/u' });
    expect(output().scrollTop).toBe(4000);
  });
});

describe('history keys', () => {
  it('walks newest to oldest, stays at the oldest, and empties the line past the newest', async () => {
    await mountReady();
    for (const [i, cmd] of ['a', 'b', 'c'].entries()) {
      type(cmd);
      await answer(i + 1, {});
    }
    const seen: string[] = [];
    for (let i = 0; i < 4; i++) {
      fireEvent.keyDown(input(), { key: 'ArrowUp' });
      seen.push(input().value);
    }
    expect(seen).toEqual(['c', 'b', 'a', 'a']);
    fireEvent.keyDown(input(), { key: 'ArrowDown' });
    fireEvent.keyDown(input(), { key: 'ArrowDown' });
    expect(input().value).toBe('c');
    fireEvent.keyDown(input(), { key: 'ArrowDown' });
    expect(input().value).toBe('');
  });

  it('empties the command line for ArrowUp with an empty history', async () => {
    await mountReady();
    fireEvent.change(input(), { target: { value: 'typed' } });
    fireEvent.keyDown(input(), { key: 'ArrowUp' });
    expect(input().value).toBe('');
  });

  it('keeps a history per tab', async () => {
    await mountReady();
    type('first');
    await answer(1, {});
    fireEvent.click(screen.getByTestId('terminal-tab-add'));
    fireEvent.keyDown(input(), { key: 'ArrowUp' });
    expect(input().value).toBe('');
  });
});

describe('tabs', () => {
  it('adds a tab in the current folder with one folder line, without probing it', async () => {
    await mountReady();
    type('cd /tmp');
    await answer(1, { cwd: '/tmp' });
    fireEvent.change(input(), { target: { value: 'half typed' } });
    fireEvent.keyDown(input(), { key: 'T', ctrlKey: true, shiftKey: true });
    expect(tabNames()).toEqual(['Terminal', 'Terminal 2']);
    expect(lines()).toEqual([['cwd', '📁 /tmp']]);
    expect(input().value).toBe('');
    expect(shell).toHaveLength(2);
  });

  it('ignores Ctrl+W with one tab and closes the current one of three, the one before it taking over', async () => {
    await mountReady();
    fireEvent.keyDown(input(), { key: 'w', ctrlKey: true });
    expect(tabNames()).toEqual(['Terminal']);
    fireEvent.click(screen.getByTestId('terminal-tab-add'));
    fireEvent.click(screen.getByTestId('terminal-tab-add'));
    fireEvent.click(screen.getAllByTestId('terminal-tab')[1]);
    expect(currentName()).toBe('Terminal 2');
    fireEvent.keyDown(input(), { key: 'w', ctrlKey: true });
    expect(tabNames()).toEqual(['Terminal', 'Terminal 3']);
    expect(currentName()).toBe('Terminal');
    fireEvent.keyDown(input(), { key: 'D', ctrlKey: true });
    expect(tabNames()).toEqual(['Terminal 3']);
  });

  it('closes a tab with its × button; a click on a tab empties the command line', async () => {
    await mountReady();
    fireEvent.click(screen.getByTestId('terminal-tab-add'));
    fireEvent.change(input(), { target: { value: 'typed' } });
    fireEvent.click(screen.getAllByTestId('terminal-tab')[0]);
    expect(input().value).toBe('');
    fireEvent.click(within(screen.getAllByTestId('terminal-tab')[1]).getByTestId('terminal-tab-close'));
    expect(tabNames()).toEqual(['Terminal']);
    expect(screen.queryByTestId('terminal-tab-close')).toBeNull();
  });

  it('moves a tab dragged past the last tab to the end, with the green placeholder there', async () => {
    await mountReady();
    fireEvent.click(screen.getByTestId('terminal-tab-add'));
    fireEvent.click(screen.getByTestId('terminal-tab-add'));
    const tabs = screen.getAllByTestId('terminal-tab');
    tabs.forEach((el, i) =>
      vi.spyOn(el, 'getBoundingClientRect').mockReturnValue(DOMRect.fromRect({ x: i * 50, y: 0, width: 50, height: 20 })),
    );
    const strip = screen.getByTestId('terminal-tabstrip');
    fireEvent.pointerDown(tabs[0], { button: 0, clientX: 10, clientY: 10, pointerId: 1 });
    fireEvent.pointerMove(strip, { clientX: 30, clientY: 10, pointerId: 1 });
    fireEvent.pointerMove(strip, { clientX: 60, clientY: 10, pointerId: 1 });
    // Before the third tab: drawn in the accent.
    expect(screen.getByTestId('terminal-tab-placeholder').style.color).toBe('rgb(57, 255, 20)');
    fireEvent.pointerMove(strip, { clientX: 180, clientY: 10, pointerId: 1 });
    expect(screen.getByTestId('terminal-tab-placeholder').style.background).toBe('rgba(57, 255, 20, 0.07)');
    fireEvent.pointerUp(strip, { clientX: 180, clientY: 10, pointerId: 1 });
    expect(tabNames()).toEqual(['Terminal 2', 'Terminal 3', 'Terminal']);
  });
});

describe('folder and icon', () => {
  it('moves the current tab to a picked folder and ignores a cancelled pick', async () => {
    await mountReady();
    fireEvent.click(screen.getByTestId('terminal-folder-button'));
    await act(flush);
    expect(lines()).toEqual([['cwd', '📁 /home/u']]);
    picked = ['/home/u/a-rather-long-project-folder'];
    fireEvent.click(screen.getByTestId('terminal-folder-button'));
    await act(flush);
    expect(lines().at(-1)).toEqual(['cwd', '📁 /home/u/a-rather-long-project-folder']);
    expect(screen.getByTestId('terminal-cwd-label').textContent).toBe('...ather-long-project-folder');
    expect(shell).toHaveLength(1);
  });

  it('clears the output to the folder line and keeps the history', async () => {
    await mountReady();
    type('echo x');
    await answer(1, { stdout: 'x' });
    fireEvent.click(screen.getByTestId('terminal-clear'));
    expect(lines()).toEqual([['cwd', '📁 /home/u']]);
    fireEvent.keyDown(input(), { key: 'ArrowUp' });
    expect(input().value).toBe('echo x');
  });

  it('opens the icon grid on a right-click, hands the chosen code over and closes', async () => {
    const onChange = await mountReady();
    fireEvent.contextMenu(screen.getByTestId('terminal-folder-button'));
    const popover = screen.getByTestId('terminal-icon-popover');
    expect(popover.textContent).toContain('Terminal Icon');
    fireEvent.click(within(popover).getByTitle('Books'));
    expect(onChange).toHaveBeenCalledWith('📚');
    expect(screen.queryByTestId('terminal-icon-popover')).toBeNull();

    fireEvent.contextMenu(screen.getByTestId('terminal-cwd-label'));
    expect(screen.getByTestId('terminal-icon-popover')).toBeTruthy();
    fireEvent.mouseDown(screen.getByTestId('terminal-output'));
    expect(screen.queryByTestId('terminal-icon-popover')).toBeNull();
  });

  // A real right-click is a mouse press and then the context-menu event: on
  // either anchor it toggles the popover, it never closes and reopens it.
  it.each(['terminal-folder-button', 'terminal-cwd-label'])('a second right-click on %s closes the popover', async (id) => {
    await mountReady();
    const rightClick = () => {
      fireEvent.mouseDown(screen.getByTestId(id), { button: 2 });
      fireEvent.contextMenu(screen.getByTestId(id));
    };
    rightClick();
    expect(screen.getByTestId('terminal-icon-popover')).toBeTruthy();
    rightClick();
    expect(screen.queryByTestId('terminal-icon-popover')).toBeNull();
  });

  it('titles the folder chooser for the working directory', async () => {
    await mountReady();
    fireEvent.click(screen.getByTestId('terminal-folder-button'));
    await act(flush);
    expect(native.callsOf('plugin:dialog|open')).toEqual([
      { options: { directory: true, multiple: false, title: 'Select working directory' } },
    ]);
  });

  it('draws folder lines without an icon for "📁:none"', async () => {
    await mountReady('📁:none');
    expect(lines()).toEqual([['cwd', ' /home/u']]);
    expect(screen.getByTestId('terminal-folder-button').textContent).toBe('');
  });

  it.each([
    // anchor bottom, window height, placed
    [100, 600, { right: 20, top: 104 }],
    [431, 600, { right: 20, bottom: 600 - 411 + 4 }],
    [430, 600, { right: 20, top: 434 }],
  ])('places the popover for an element ending at %d in a %d px window', (bottom, height, place) => {
    const rect = DOMRect.fromRect({ x: 150, y: bottom - 20, width: 40, height: 20 });
    expect(popoverPlace(rect, 210, height)).toEqual(place);
  });
});

describe('focus', () => {
  it('puts the focus in the command line on a click in the section, except in the output', async () => {
    await mountReady();
    const outside = document.createElement('button');
    document.body.appendChild(outside);
    outside.focus();
    fireEvent.click(screen.getByTestId('terminal-output'));
    expect(document.activeElement).toBe(outside);
    fireEvent.click(screen.getByTestId('terminal-cwd-label'));
    expect(document.activeElement).toBe(input());
    outside.remove();
  });
});
