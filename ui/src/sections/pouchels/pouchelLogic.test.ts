import { describe, expect, it, vi } from 'vitest';
import type { Pouchel } from '../../data/appData';
import { themeById } from '../../theme/themes';
import { dropHit, toPagePoint, type Box } from './dropTarget';
import { dropFiles, type DropContext } from './fileDrop';
import { lastPathComponent, joinPath, renamePouchel, relinkPouchel, setPouchelIcon } from './pouchelList';
import { pasteKeyLabel } from './pasteHint';
import { pouchelRowLook } from './rowStyle';

const p = (id: string, path = `/home/u/${id}`, extra: Partial<Pouchel> = {}): Pouchel => ({
  id,
  name: id,
  path,
  ...extra,
});

describe('pouchel list changes', () => {
  it.each([
    ['/home/u/Documents', 'Documents'],
    ['/', ''],
    ['/home/u/dir/', ''],
    ['C:\\Users\\u\\Pics', 'Pics'],
    ['/mixed\\back/slash', 'slash'],
    ['/mixed/back\\slash', 'slash'],
    ['plain', 'plain'],
  ])('the last component of %j is %j', (path, name) => {
    expect(lastPathComponent(path)).toBe(name);
  });

  it('joins a new folder to its parent with "/" and keeps nested names whole', () => {
    expect(joinPath('/home/u/Documents', 'Reports')).toBe('/home/u/Documents/Reports');
    expect(joinPath('/home/u', 'a/b')).toBe('/home/u/a/b');
  });

  it('renames to the trimmed text and refuses a blank one', () => {
    const list = [p('a'), p('b')];
    expect(renamePouchel(list, 'a', '  Work  ')?.[0].name).toBe('Work');
    expect(renamePouchel(list, 'a', '   ')).toBeNull();
  });

  it('re-links to a new path keeping id, name and icon', () => {
    const [moved] = relinkPouchel([p('a', '/old', { icon: '📦', name: 'Keep' })], 'a', '/new');
    expect(moved).toEqual({ id: 'a', name: 'Keep', path: '/new', icon: '📦' });
  });

  it('removes the icon member for the default icon and pins any other choice', () => {
    const list = [p('a', '/a', { icon: '📦' })];
    const reset = setPouchelIcon(list, 'a', undefined)[0];
    expect('icon' in reset).toBe(false);
    expect(JSON.stringify(reset)).toBe('{"id":"a","name":"a","path":"/a"}');
    expect(setPouchelIcon(list, 'a', '')[0].icon).toBe('');
    expect(list[0].icon).toBe('📦');
  });
});

describe('drop target', () => {
  const box = (top: number, bottom: number): Box => ({ left: 0, right: 200, top, bottom });
  const rows = [
    { id: 'a', box: box(0, 30) },
    { id: 'b', box: box(30, 60) },
  ];
  const add = box(100, 120);

  it.each([
    [{ x: 10, y: 10 }, { pouchelId: 'a', onAddBtn: false }],
    [{ x: 10, y: 30 }, { pouchelId: 'a', onAddBtn: false }], // a shared edge: the first row in list order
    [{ x: 200, y: 60 }, { pouchelId: 'b', onAddBtn: false }], // edges are inside
    [{ x: 201, y: 50 }, { pouchelId: null, onAddBtn: false }],
    [{ x: 50, y: 110 }, { pouchelId: null, onAddBtn: true }],
    [{ x: 50, y: 80 }, { pouchelId: null, onAddBtn: false }],
  ])('at %j hits %j', (point, hit) => {
    expect(dropHit(point, rows, add)).toEqual(hit);
  });

  it('ignores the add button while it is not shown', () => {
    expect(dropHit({ x: 50, y: 110 }, rows, null)).toEqual({ pouchelId: null, onAddBtn: false });
  });

  it.each([
    [2, { x: 100, y: 50 }],
    [1, { x: 200, y: 100 }],
    [undefined, { x: 200, y: 100 }],
    [0, { x: 200, y: 100 }],
    [1.5, { x: 200 / 1.5, y: 100 / 1.5 }],
  ])('at a device pixel ratio of %s, physical (200, 100) is page %j', (dpr, point) => {
    expect(toPagePoint({ x: 200, y: 100 }, dpr)).toEqual(point);
  });
});

describe('dropping system files', () => {
  function context(list: Pouchel[], activeId: string | null, dirs: Record<string, boolean | Error>) {
    let current = list;
    let active = activeId;
    let n = 0;
    const log: string[] = [];
    const ctx: DropContext = {
      getPouchels: () => current,
      getActiveId: () => active,
      onPouchelsChange: (next) => {
        log.push(`list ${next.map((x) => x.name).join(',')}`);
        current = next;
      },
      onActiveChange: (id) => {
        log.push(`active ${id}`);
        active = id;
      },
      newId: () => `new${++n}`,
      commands: {
        isDirectory: vi.fn(async (path: string) => {
          const answer = dirs[path];
          if (answer instanceof Error) throw answer;
          return answer ?? false;
        }),
        copyIntoFolder: vi.fn(async (source: string, dest: string) => {
          log.push(`copy ${source} -> ${dest}`);
          if (source.includes('bad')) throw 'Invalid source path';
          return null;
        }),
      },
      logError: vi.fn(),
    };
    return { ctx, log, state: () => ({ current, active }) };
  }

  it('copies everything dropped on a row into that pouchel, folders whole, without asking what they are', async () => {
    const { ctx, log } = context([p('a', '/A'), p('b', '/B')], 'a', { '/x/dir': true });
    await dropFiles(['/x/file.txt', '/x/dir'], 'b', ctx);
    expect(log).toEqual(['copy /x/file.txt -> /B', 'copy /x/dir -> /B']);
    expect(ctx.commands.isDirectory).not.toHaveBeenCalled();
  });

  it('logs a failing copy and goes on with the others', async () => {
    const { ctx, log } = context([p('a', '/A')], null, {});
    await dropFiles(['/x/bad', '/x/good'], 'a', ctx);
    expect(log).toEqual(['copy /x/bad -> /A', 'copy /x/good -> /A']);
    expect(ctx.logError).toHaveBeenCalledWith('Invalid source path');
  });

  it('outside the rows: files go into the active pouchel, then folders become pouchels in drop order and the last is active', async () => {
    const { ctx, log, state } = context([p('a', '/A')], 'a', { '/x/one': true, '/x/two': true });
    await dropFiles(['/x/one', '/x/f.txt', '/x/two'], null, ctx);
    expect(log).toEqual(['copy /x/f.txt -> /A', 'list a,one,two', 'active new2']);
    expect(state().current.slice(1)).toEqual([
      { id: 'new1', name: 'one', path: '/x/one' },
      { id: 'new2', name: 'two', path: '/x/two' },
    ]);
  });

  it('ignores files without an active pouchel while folders still become pouchels', async () => {
    const { ctx, log } = context([], null, { '/x/dir': true });
    await dropFiles(['/x/f.txt', '/x/dir'], null, ctx);
    expect(log).toEqual(['list dir', 'active new1']);
  });

  it('abandons the whole drop when a folder test fails', async () => {
    const { ctx, log } = context([p('a', '/A')], 'a', { '/x/dir': true, '/x/f': new Error('gone') });
    await dropFiles(['/x/dir', '/x/f'], null, ctx);
    expect(log).toEqual([]);
  });
});

describe('row look', () => {
  const flags = { active: false, missing: false, fileDragOver: false };

  it('outlines the active row under the default theme without tinting it', () => {
    const look = pouchelRowLook(themeById('default'), 0, { ...flags, active: true });
    expect(look.row.backgroundColor).toBeUndefined();
    expect(look.row.boxShadow).toBe('0 0 0 1px #39ff1499');
    expect(look.name.color).toBe('#39ff14');
    expect(look.row.borderLeftWidth).toBe(2); // the palette colour's thin border
    expect(look.row.borderLeftColor).toBe('#39ff1455');
  });

  it('tints the active row where the theme is not outline-only', () => {
    const look = pouchelRowLook(themeById('vaporwave'), 1, { ...flags, active: true });
    expect(look.row.backgroundColor).toBe('#ff71ce26');
    expect(look.row.borderLeftColor).toBe('#01cdfe55');
  });

  it('draws card rows in their palette colour, the 16th corkboard row taking the first colour again', () => {
    const corkboard = themeById('corkboard');
    const first = pouchelRowLook(corkboard, 0, flags);
    const sixteenth = pouchelRowLook(corkboard, 15, { ...flags, active: true });
    expect(first.isCard).toBe(true);
    expect(sixteenth.row.backgroundColor).toBe(first.row.backgroundColor);
    expect(sixteenth.row.backgroundColor).toBe('#fef08a');
    expect(sixteenth.row.borderLeftWidth).toBe(3);
    expect(sixteenth.row.color).toBe('#2e1065');
    expect(sixteenth.name.fontWeight).toBe(700);
    expect(first.name.fontWeight).toBe(600);
    expect(sixteenth.row.boxShadow).toBe('0 0 0 2px #ec4899, 0 0 10px rgba(236, 72, 153, 0.5)');
  });

  it('lays the ruled overlay over dad mode cards', () => {
    const look = pouchelRowLook(themeById('dadmode'), 0, flags);
    expect(look.row.backgroundImage).toContain('linear-gradient');
  });

  it('highlights the row under a file drag, and a card keeps its colour over it', () => {
    const plain = pouchelRowLook(themeById('default'), 0, { ...flags, fileDragOver: true });
    expect(plain.row.backgroundColor).toBe('#39ff1426');
    expect(plain.row.boxShadow).toBe('0 0 0 2px #39ff14cc, 0 0 12px rgba(57, 255, 20, 0.4)');
    const card = pouchelRowLook(themeById('classic'), 0, { ...flags, fileDragOver: true });
    expect(card.row.backgroundColor).toBe('#fef9c3');
    expect(card.row.boxShadow).toBe('0 0 0 2px #b8860bcc, 0 0 12px rgba(184, 134, 11, 0.4)');
  });

  it('draws a missing row dimmed in the danger colour, never as a card or active', () => {
    const look = pouchelRowLook(themeById('classic'), 0, { active: true, missing: true, fileDragOver: true });
    expect(look.isCard).toBe(false);
    expect(look.row).toMatchObject({ opacity: 0.75, borderColor: '#b91c1c4d', backgroundColor: '#b91c1c0d' });
    expect(look.row.boxShadow).toBeUndefined();
    expect(look.name.color).toBe('#b91c1ccc');
  });
});

describe('paste key', () => {
  it.each([
    ['MacIntel', '⌘V'],
    ['macintosh', '⌘V'],
    ['Linux x86_64', 'Ctrl+V'],
    ['Win32', 'Ctrl+V'],
  ])('%s shows %s', (platform, key) => {
    expect(pasteKeyLabel(platform)).toBe(key);
  });
});
