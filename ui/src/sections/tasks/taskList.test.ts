import { describe, expect, it } from 'vitest';
import type { TaskItem } from '../../data/appData';
import { addTask, commitEdit, displayOrder, dropTask, openCount, toggleTask } from './taskList';

const task = (id: string, done = false): TaskItem => ({ id, text: id, done });
const ids = (list: TaskItem[] | null) => list?.map((t) => t.id) ?? null;

describe('display order', () => {
  it('shows open tasks first and done ones after, each in stored order', () => {
    const tasks = [task('a', true), task('b'), task('c', true), task('d')];
    expect(ids(displayOrder(tasks))).toEqual(['b', 'd', 'a', 'c']);
  });

  it('moves a ticked task below the others and puts it back at its stored place when unticked', () => {
    const tasks = [task('a'), task('b'), task('c')];
    const ticked = toggleTask(tasks, 'a');
    expect(ids(displayOrder(ticked))).toEqual(['b', 'c', 'a']);
    expect(ids(ticked)).toEqual(['a', 'b', 'c']);
    expect(ids(displayOrder(toggleTask(ticked, 'a')))).toEqual(['a', 'b', 'c']);
  });

  it('counts only open tasks', () => {
    expect(openCount([task('a'), task('b'), task('c', true)])).toBe(2);
    expect(openCount([])).toBe(0);
  });
});

describe('adding and editing', () => {
  it.each([
    ['  buy milk  ', 'buy milk'],
    ['x', 'x'],
    ['   ', null],
    ['', null],
  ])('adding %j stores %j', (text, stored) => {
    const result = addTask([task('a')], text, 'new');
    if (stored === null) expect(result).toBeNull();
    else expect(result).toEqual([task('a'), { id: 'new', text: stored, done: false }]);
  });

  it('commits a trimmed edit and deletes the task on an empty one', () => {
    const tasks = [task('a'), task('b', true)];
    expect(commitEdit(tasks, 'b', '  new  ')).toEqual([task('a'), { id: 'b', text: 'new', done: true }]);
    expect(ids(commitEdit(tasks, 'a', '   '))).toEqual(['b']);
  });

  it('makes new records and leaves the old list alone', () => {
    const tasks = [task('a')];
    const toggled = toggleTask(tasks, 'a');
    expect(tasks[0].done).toBe(false);
    expect(toggled[0]).not.toBe(tasks[0]);
  });
});

describe('dropping a row on another', () => {
  const abc = [task('A'), task('B'), task('C')];
  it.each([
    ['A', 'C', ['B', 'C', 'A']],
    ['C', 'A', ['C', 'A', 'B']],
    ['A', 'B', ['B', 'A', 'C']],
    ['B', 'A', ['B', 'A', 'C']],
    ['A', 'A', null],
    ['A', 'missing', null],
  ])('%s dropped on %s', (dragged, target, expected) => {
    expect(ids(dropTask(abc, dragged, target))).toEqual(expected);
  });

  it('reorders a done task in the stored list while it stays below the open ones', () => {
    const tasks = [task('a'), task('b'), task('d', true)];
    const moved = dropTask(tasks, 'd', 'a')!;
    expect(ids(moved)).toEqual(['d', 'a', 'b']);
    expect(ids(displayOrder(moved))).toEqual(['a', 'b', 'd']);
  });
});
