import { describe, expect, it } from 'vitest';
import type { NoteTab } from '../../data/appData';
import { buildPattern, countMatches, escapePlain, replaceAll } from './findReplace';
import { closeTab, currentTab, isInvalidJson, newNoteTab, renameTab } from './noteTabs';

const run = (text: string, find: string, regex: boolean, replacement: string) => {
  const { pattern, error } = buildPattern(find, regex);
  return { count: countMatches(text, pattern), error, result: replaceAll(text, pattern, replacement) };
};

describe('find and replace', () => {
  it.each([
    // text, find, regex mode, replacement, count, result
    ['a.b axb', 'a.b', false, 'x', 1, 'x axb'], // the dot is literal in plain mode
    ['a.b axb', 'a.b', true, 'x', 2, 'x x'],
    ['Cat cat CAT', 'cat', false, 'dog', 3, 'dog dog dog'], // either case, both modes
    ['Cat cat CAT', 'c.t', true, 'dog', 3, 'dog dog dog'],
    ['one two', 'o', false, '$&$&', 2, 'oone twoo'], // substitutions apply in plain mode too
    ['2024-05', '(\\d+)-(\\d+)', true, '$2/$1', 1, '05/2024'],
    ['ab', 'a', false, '$1', 1, '$1b'], // no such group: kept as typed
    ['ab', '(?<x>a)', true, '[$<x>]', 1, '[a]b'],
    ['ab', 'a', false, '[$<x>]', 1, '[$<x>]b'], // no named groups: literal
    ['abc', 'b', false, "$`|$'", 1, 'aa|cc'],
    ['a', 'a', false, '$$', 1, '$'],
    ['abc', 'x*', true, '-', 4, '-a-b-c-'], // an empty match at every position
    ['(a) [b] {c} ^$|\\+?', '(a) [b] {c} ^$|\\+?', false, 'ok', 1, 'ok'],
    ['aaa', 'a', false, '', 3, ''],
  ])('in %j, find %j (regex %s) with %j counts %d and gives %j', (text, find, regex, replacement, count, result) => {
    expect(run(text, find, regex, replacement)).toEqual({ count, error: false, result });
  });

  it('reports a pattern error for a text that does not compile, only in regex mode', () => {
    expect(run('a(b', '(', true, 'x')).toEqual({ count: 0, error: true, result: null });
    expect(run('a(b', '(', false, 'x')).toEqual({ count: 1, error: false, result: 'axb' });
  });

  it('has no pattern and no error for an empty find text', () => {
    expect(buildPattern('', true)).toEqual({ pattern: null, error: false });
    expect(run('abc', '', false, 'x')).toEqual({ count: 0, error: false, result: null });
  });

  it('escapes exactly the pattern characters', () => {
    expect(escapePlain('.*+?^${}()|[]\\-/a')).toBe('\\.\\*\\+\\?\\^\\$\\{\\}\\(\\)\\|\\[\\]\\\\-/a');
  });
});

const tab = (id: string, name = id): NoteTab => ({ id, name, content: '' });
const ids = (tabs: { id: string }[]) => tabs.map((t) => t.id);

describe('note tabs', () => {
  it('shows the tab of the active id, or the first when none has it', () => {
    const tabs = [tab('a'), tab('b')];
    expect(currentTab(tabs, 'b')?.id).toBe('b');
    expect(currentTab(tabs, 'default')?.id).toBe('a');
  });

  it('makes new tabs named by the next free number with ids from the clock', () => {
    const tabs = [tab('default', 'Note'), tab('tab-5', 'Note 3')];
    expect(newNoteTab(tabs, 1700000000000)).toEqual({ id: 'tab-1700000000000', name: 'Note 2', content: '' });
    expect(newNoteTab([tab('tab-7', 'Ideas')], 7)).toEqual({ id: 'tab-8', name: 'Note', content: '' });
  });

  it.each([
    // tabs, closed, selected, new tabs, selected after
    [['a', 'b', 'c'], 'b', 'b', ['a', 'c'], 'a'],
    [['a', 'b', 'c'], 'a', 'a', ['b', 'c'], 'b'],
    [['a', 'b', 'c'], 'c', 'c', ['a', 'b'], 'b'],
    [['a', 'b', 'c'], 'c', 'a', ['a', 'b'], null], // another tab selected: it stays
  ])('closing in %j tab %s while %s is selected', (names, closed, selected, left, select) => {
    const result = closeTab(names.map((n) => tab(n)), closed, selected)!;
    expect(ids(result.tabs)).toEqual(left);
    expect(result.select).toBe(select);
  });

  it('never closes the last tab', () => {
    expect(closeTab([tab('a')], 'a', 'a')).toBeNull();
  });

  it('renames to the trimmed text and keeps the name for a blank one', () => {
    expect(renameTab([tab('a')], 'a', '  Ideas ')?.[0].name).toBe('Ideas');
    expect(renameTab([tab('a')], 'a', '  ')).toBeNull();
  });

  it.each([
    ['{"a": 1}', false],
    ['{a: 1}', true],
    ['   ', false],
    ['', false],
    ['[1, 2', true],
    ['"text"', false],
  ])('JSON warning for %j: %s', (text, warned) => {
    expect(isInvalidJson(text)).toBe(warned);
  });
});
