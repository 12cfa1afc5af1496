import { describe, expect, it } from 'vitest';
import { CHUNK_LINES, outputChunks } from './TerminalOutput';
import {
  LINE_LIMIT,
  TEXT_LIMIT,
  appendLines,
  clearedLines,
  newTerminalTab,
  dirLabel,
  errorText,
  historyDown,
  historyUp,
  isClearCommand,
  pushHistory,
  resultLines,
  terminalTabId,
} from './terminalModel';

describe('history', () => {
  it('keeps the newest first, repeats included, and at most 50 entries', () => {
    let history: string[] = [];
    for (let i = 1; i <= 51; i++) history = pushHistory(history, `cmd ${i}`);
    expect(history).toHaveLength(50);
    expect(history[0]).toBe('cmd 51');
    expect(history.at(-1)).toBe('cmd 2'); // the first command dropped out
    expect(pushHistory(['ls'], 'ls')).toEqual(['ls', 'ls']);
  });

  it('walks from the newest to the oldest with ArrowUp and stays at the oldest', () => {
    const history = ['c', 'b', 'a'];
    const steps: string[] = [];
    let idx = -1;
    for (let i = 0; i < 5; i++) {
      const step = historyUp(history, idx);
      idx = step.idx;
      steps.push(step.text);
    }
    expect(steps).toEqual(['c', 'b', 'a', 'a', 'a']);
    expect(idx).toBe(2);
  });

  it('walks back with ArrowDown and empties the line past the newest', () => {
    const history = ['c', 'b', 'a'];
    expect(historyDown(history, 2)).toEqual({ idx: 1, text: 'b' });
    expect(historyDown(history, 0)).toEqual({ idx: -1, text: '' });
    expect(historyDown(history, -1)).toEqual({ idx: -1, text: '' });
  });

  it('empties the line for ArrowUp with an empty history', () => {
    expect(historyUp([], -1)).toEqual({ idx: -1, text: '' });
  });
});

describe('answer lines', () => {
  it.each([
    [
      'three output lines with an empty middle one',
      { stdout: 'one\n\nthree', stderr: '', cwd: '/w' },
      [
        { type: 'output', text: 'one' },
        { type: 'output', text: '' },
        { type: 'output', text: 'three' },
      ],
    ],
    [
      'blank error lines dropped',
      { stdout: '', stderr: 'bad\n\n  \nworse\n', cwd: '/w' },
      [
        { type: 'error', text: 'bad' },
        { type: 'error', text: 'worse' },
      ],
    ],
    ['blank output shows nothing', { stdout: '  \n ', stderr: '\n', cwd: '/w' }, []],
    [
      'a change of folder after the output',
      { stdout: 'moved', stderr: '', cwd: '/w/sub' },
      [
        { type: 'output', text: 'moved' },
        { type: 'cwd', text: '/w/sub' },
      ],
    ],
  ])('%s', (_name, answer, lines) => {
    expect(resultLines(answer, '/w')).toEqual(lines);
  });
});

describe('words and labels', () => {
  it.each([
    ['clear', true],
    ['CLS', true],
    ['ClEaR', true],
    ['clear all', false],
    ['cls;', false],
  ])('%j is the clear word: %s', (command, expected) => {
    expect(isClearCommand(command)).toBe(expected);
  });

  it('shows a folder of 28 characters whole and cuts one of 29 to "..." and its last 25', () => {
    const d28 = '/home/user/projects/abcdefgh';
    const d29 = d28 + 'i';
    expect(d28).toHaveLength(28);
    expect(dirLabel(d28)).toBe(d28);
    expect(dirLabel(d29)).toBe('...' + d29.slice(-25));
  });

  it('names tab ids after the time and a random number', () => {
    expect(terminalTabId(1700000000000, 0.25)).toBe('term-1700000000000-0.25');
  });

  it('turns failures into text', () => {
    expect(errorText('No such file or directory (os error 2)')).toBe('No such file or directory (os error 2)');
    expect(errorText(new Error('boom'))).toBe('boom');
  });
});

describe('output bounds', () => {
  const out = (text: string) => ({ type: 'output' as const, text });
  const tab = newTerminalTab('Terminal', '/home/u', 't1');

  it('keeps everything within the bounds', () => {
    const next = appendLines(tab, [out('a'), out('b')]);
    expect(next.lines.map((l) => l.text)).toEqual(['/home/u', 'a', 'b']);
    expect(next.dropped).toBe(0);
    expect(tab.lines).toHaveLength(1); // the old record is untouched
  });

  it('drops the oldest lines past the line limit and counts them', () => {
    const many = Array.from({ length: 3 * LINE_LIMIT }, (_, i) => out(String(i)));
    const next = appendLines(tab, many);
    expect(next.lines).toHaveLength(LINE_LIMIT);
    expect(next.lines[0].text).toBe(String(2 * LINE_LIMIT));
    expect(next.lines.at(-1)?.text).toBe(String(3 * LINE_LIMIT - 1));
    expect(next.dropped).toBe(2 * LINE_LIMIT + 1); // the folder line went too
    expect(appendLines(next, [out('x')]).dropped).toBe(2 * LINE_LIMIT + 2);
  });

  it('drops the oldest lines past the text limit; one giant line keeps its end', () => {
    const half = 'h'.repeat(TEXT_LIMIT / 2 + 1);
    const next = appendLines(tab, [out(half), out(half), out('end')]);
    expect(next.lines.map((l) => l.text.length)).toEqual([half.length, 3]);
    expect(next.dropped).toBe(2);
    const giant = appendLines(tab, [out('x'.repeat(TEXT_LIMIT) + 'tail')]);
    expect(giant.lines).toHaveLength(1);
    expect(giant.lines[0].text).toHaveLength(TEXT_LIMIT);
    expect(giant.lines[0].text.endsWith('tail')).toBe(true);
  });

  it('clearing starts the count over', () => {
    const next = clearedLines(appendLines(tab, Array.from({ length: LINE_LIMIT + 5 }, () => out('y'))));
    expect(next.lines).toEqual([{ type: 'cwd', text: '/home/u' }]);
    expect(next.dropped).toBe(0);
  });

  it('splits the output into chunks at fixed places of the whole output', () => {
    const lines = Array.from({ length: 450 }, (_, i) => out(String(i)));
    expect(outputChunks(lines, 0).map((c) => [c.index, c.lines.length])).toEqual([
      [0, CHUNK_LINES],
      [1, CHUNK_LINES],
      [2, 50],
    ]);
    // After 150 lines were dropped the first chunk is the rest of chunk 0.
    const shifted = outputChunks(lines, 150);
    expect(shifted.map((c) => [c.index, c.lines.length])).toEqual([
      [0, 50],
      [1, 200],
      [2, 200],
    ]);
    expect(shifted[1].lines[0].text).toBe('50');
  });
});
