import { describe, expect, it } from 'vitest';
import {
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
