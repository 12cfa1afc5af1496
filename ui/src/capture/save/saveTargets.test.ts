import { describe, expect, it } from 'vitest';
import { pouchelIcon, saveTargetsFrom } from './saveTargets';

const a = { id: 'a', name: 'Shots', path: '/home/me/shots' };
const b = { id: 'b', name: 'Work', path: '/home/me/work', icon: '📦' };

describe('saveTargetsFrom', () => {
  it.each<[string, unknown, object]>([
    ['nothing stored', undefined, { pouchels: [], activeId: null, selectedId: null, folderIcon: '📁' }],
    ['an active pouchel is selected', { pouchels: [a, b], activePouchelId: 'b' }, { activeId: 'b', selectedId: 'b' }],
    ['without an active pouchel the first is selected', { pouchels: [a, b] }, { activeId: null, selectedId: 'a' }],
    ['an empty active id counts as none', { pouchels: [a, b], activePouchelId: '' }, { activeId: null, selectedId: 'a' }],
    ['a stale active id stays selected (and matches no row)', { pouchels: [a], activePouchelId: 'gone' }, { activeId: 'gone', selectedId: 'gone' }],
    ['pouchels that are not a list give none', { pouchels: 'x', activePouchelId: null }, { pouchels: [], selectedId: null }],
    ['members without a path are left out', { pouchels: [null, { id: 'z' }, a] }, { pouchels: [a], selectedId: 'a' }],
    ['a stored folder icon becomes the default icon', { pouchels: [], folderIcon: '📚' }, { folderIcon: '📚' }],
    ['an empty stored folder icon keeps "📁"', { pouchels: [], folderIcon: '' }, { folderIcon: '📁' }],
  ])('%s', (_name, appData, expected) => {
    expect(saveTargetsFrom(appData)).toMatchObject(expected);
  });

  it.each<[string, object, string]>([
    ['its own icon', { ...a, icon: '📦' }, '📦'],
    ['no icon: the default', a, '📚'],
    ['an empty icon: the default', { ...a, icon: '' }, '📚'],
    ['"📁:none" stays (and draws nothing)', { ...a, icon: '📁:none' }, '📁:none'],
  ])('a row shows %s', (_name, pouchel, expected) => {
    expect(pouchelIcon(pouchel as typeof a, '📚')).toBe(expected);
  });
});
