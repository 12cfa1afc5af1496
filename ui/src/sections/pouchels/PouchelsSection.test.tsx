import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Pouchel } from '../../data/appData';
import { DRAG_EVENTS } from '../../native/dragDrop';
import { PouchelsSection } from '../PouchelsSection';
import { deferred, flush, native } from '../testing/fakeNative';

vi.mock('../../native/core', async () => (await import('../testing/fakeNative')).coreModule);

const p = (id: string, extra: Partial<Pouchel> = {}): Pouchel => ({ id, name: id, path: `/home/u/${id}`, ...extra });

interface Changes {
  lists: Pouchel[][];
  actives: (string | null)[];
}

function mount(initial: Pouchel[], active: string | null = null, folderIcon?: string) {
  const changes: Changes = { lists: [], actives: [] };
  function Harness() {
    const [pouchels, setPouchels] = useState(initial);
    const [activeId, setActiveId] = useState(active);
    return (
      <PouchelsSection
        pouchels={pouchels}
        activePouchelId={activeId}
        folderIcon={folderIcon}
        onPouchelsChange={(list) => {
          changes.lists.push(list);
          setPouchels(list);
        }}
        onActiveChange={(id) => {
          changes.actives.push(id);
          setActiveId(id);
        }}
      />
    );
  }
  render(<Harness />);
  return changes;
}

const missingPaths = new Set<string>();
let picked: (string | null)[] = [];

beforeEach(() => {
  missingPaths.clear();
  picked = [];
  localStorage.clear();
  native.reset((command, args) => {
    if (command === 'path_exists') return !missingPaths.has(args.path as string);
    if (command === 'plugin:dialog|open') return picked.shift() ?? null;
    return null;
  });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  document.body.className = '';
});

const row = (id: string) => document.querySelector<HTMLElement>(`[data-pouchel-id="${id}"]`)!;
const list = () => screen.getByTestId('pouchels-list');
const names = () => screen.queryAllByTestId('pouchel-name').map((el) => el.textContent);
const opened = () => native.callsOf('open_in_explorer').map((a) => a.path);

function press(id: string, y = 10, at = 0) {
  vi.spyOn(Date, 'now').mockReturnValue(at);
  fireEvent.pointerDown(row(id), { button: 0, clientX: 20, clientY: y, pointerId: 1 });
  fireEvent.pointerUp(list(), { button: 0, clientX: 20, clientY: y, pointerId: 1 });
}

/** Rows stacked 30 px high from the top, in list order. */
function stubRowBoxes(ids: string[]) {
  ids.forEach((id, i) => {
    vi.spyOn(row(id), 'getBoundingClientRect').mockReturnValue(
      DOMRect.fromRect({ x: 0, y: i * 30, width: 200, height: 30 }),
    );
  });
}

describe('activation and opening', () => {
  it('activates on the first press and opens on a second press within 400 ms', async () => {
    const changes = mount([p('a'), p('b')]);
    await act(flush);
    press('a', 10, 1000);
    expect(changes.actives).toEqual(['a']);
    expect(row('a').dataset.active).toBe('true');
    press('a', 10, 1399);
    expect(opened()).toEqual(['/home/u/a']);
    expect(changes.actives).toEqual(['a']);
  });

  it('only keeps the row active for presses 400 ms or more apart, and opens nothing across rows', async () => {
    const changes = mount([p('a'), p('b')]);
    await act(flush);
    press('a', 10, 1000);
    press('a', 10, 1400);
    press('b', 10, 1500);
    expect(opened()).toEqual([]);
    expect(changes.actives).toEqual(['a', 'a', 'b']);
  });

  it('does not activate or open a missing row, and keeps a missing active pouchel active', async () => {
    missingPaths.add('/home/u/gone');
    const changes = mount([p('gone'), p('b')], 'gone');
    await act(flush);
    expect(row('gone').dataset.missing).toBe('true');
    expect(within(row('gone')).getByText('· folder missing')).toBeTruthy();
    expect(within(row('gone')).getByText('⚠️')).toBeTruthy();
    press('gone', 10, 1000);
    press('gone', 10, 1100);
    fireEvent.doubleClick(row('gone'));
    expect(changes.actives).toEqual([]);
    expect(opened()).toEqual([]);
    expect(row('gone').dataset.active).toBe('true');
  });

  it('opens once for a double-click whose second press already opened the folder', async () => {
    mount([p('a')]);
    await act(flush);
    press('a', 10, 1000);
    press('a', 10, 1200);
    fireEvent.doubleClick(row('a'));
    expect(opened()).toEqual(['/home/u/a']);
    vi.spyOn(Date, 'now').mockReturnValue(5000);
    fireEvent.doubleClick(row('a'));
    expect(opened()).toEqual(['/home/u/a', '/home/u/a']);
  });
});

describe('reordering by pointer', () => {
  it.each([
    [0, 5, false],
    [0, 6, true],
    [80, 0, false],
  ])('a move of (%d, %d) px starts a drag: %s', async (dx, dy, drags) => {
    const changes = mount([p('a'), p('b')]);
    await act(flush);
    vi.spyOn(Date, 'now').mockReturnValue(1000);
    fireEvent.pointerDown(row('a'), { button: 0, clientX: 20, clientY: 10, pointerId: 1 });
    fireEvent.pointerMove(list(), { clientX: 20 + dx, clientY: 10 + dy, pointerId: 1 });
    expect(!!screen.queryByTestId('pouchel-ghost')).toBe(drags);
    expect(document.body.classList.contains('tab-dragging')).toBe(drags);
    fireEvent.pointerUp(list(), { clientX: 20 + dx, clientY: 10 + dy, pointerId: 1 });
    expect(changes.actives).toEqual(drags ? [] : ['a']);
    expect(document.body.classList.contains('tab-dragging')).toBe(false);
  });

  it('moves the first of three rows below the last, and back above the first', async () => {
    mount([p('a'), p('b'), p('c')]);
    await act(flush);
    stubRowBoxes(['a', 'b', 'c']);
    fireEvent.pointerDown(row('a'), { button: 0, clientX: 20, clientY: 10, pointerId: 1 });
    fireEvent.pointerMove(list(), { clientX: 20, clientY: 20, pointerId: 1 });
    expect(row('a').style.display).toBe('none');
    fireEvent.pointerMove(list(), { clientX: 20, clientY: 95, pointerId: 1 });
    const ghost = screen.getByTestId('pouchel-ghost');
    expect(ghost.textContent).toBe('📁 a');
    expect(ghost.style.top).toBe('85px'); // the pointer less the grab offset of 10 px
    // The placeholder stands after the last row.
    const children = Array.from(list().children).filter((el) => (el as HTMLElement).style.display !== 'none');
    expect(children.at(-1)?.getAttribute('data-testid')).toBe('pouchel-placeholder');
    fireEvent.pointerUp(list(), { clientX: 20, clientY: 95, pointerId: 1 });
    expect(names()).toEqual(['b', 'c', 'a']);

    stubRowBoxes(['b', 'c', 'a']);
    fireEvent.pointerDown(row('a'), { button: 0, clientX: 20, clientY: 70, pointerId: 2 });
    fireEvent.pointerMove(list(), { clientX: 20, clientY: 60, pointerId: 2 });
    fireEvent.pointerMove(list(), { clientX: 20, clientY: 5, pointerId: 2 });
    fireEvent.pointerUp(list(), { clientX: 20, clientY: 5, pointerId: 2 });
    expect(names()).toEqual(['a', 'b', 'c']);
  });

  it('changes nothing when released at its own place', async () => {
    const changes = mount([p('a'), p('b'), p('c')]);
    await act(flush);
    stubRowBoxes(['a', 'b', 'c']);
    fireEvent.pointerDown(row('b'), { button: 0, clientX: 20, clientY: 40, pointerId: 1 });
    fireEvent.pointerMove(list(), { clientX: 20, clientY: 50, pointerId: 1 });
    fireEvent.pointerMove(list(), { clientX: 20, clientY: 52, pointerId: 1 });
    fireEvent.pointerUp(list(), { clientX: 20, clientY: 52, pointerId: 1 });
    expect(changes.lists).toEqual([]);
  });
});

describe('context menu', () => {
  const entries = () =>
    within(screen.getByTestId('pouchel-context-menu'))
      .queryAllByRole('menuitem')
      .map((el) => el.textContent);

  it('offers the entries that fit the folder and toggles on a second right-click', async () => {
    missingPaths.add('/home/u/gone');
    mount([p('a'), p('gone')]);
    await act(flush);
    fireEvent.contextMenu(row('a'));
    expect(entries()).toEqual(['Open in Explorer', 'Rename', 'Change Icon ›', 'Remove']);
    fireEvent.contextMenu(row('gone'));
    expect(entries()).toEqual(['Change Icon ›', 'Re-link folder', 'Remove']);
    fireEvent.contextMenu(row('gone'));
    expect(screen.queryByTestId('pouchel-context-menu')).toBeNull();
  });

  it('closes on a press elsewhere but not on rows or a right-click on the header', async () => {
    mount([p('a'), p('b')]);
    await act(flush);
    fireEvent.contextMenu(row('a'));
    fireEvent.mouseDown(row('b'));
    fireEvent.mouseDown(screen.getByTestId('pouchels-header'), { button: 2 });
    expect(screen.queryByTestId('pouchel-context-menu')).not.toBeNull();
    fireEvent.mouseDown(screen.getByTestId('pouchel-add-button'));
    expect(screen.queryByTestId('pouchel-context-menu')).toBeNull();
  });

  it('sets an icon from the grid, resets it to the default by removing the member, and reopens with the entries', async () => {
    const changes = mount([p('a', { icon: '📦' })], null, '📂');
    await act(flush);
    fireEvent.contextMenu(row('a'));
    fireEvent.click(screen.getByTestId('pouchel-menu-icon'));
    fireEvent.click(screen.getByTitle('Use default icon'));
    expect('icon' in changes.lists[0][0]).toBe(false);
    expect(row('a').textContent).toContain('📂');
    fireEvent.contextMenu(row('a'));
    expect(entries()).toContain('Change Icon ›');
  });

  it('removes at once, clears the active id and leaves the folder alone', async () => {
    const changes = mount([p('a'), p('b')], 'a');
    await act(flush);
    fireEvent.contextMenu(row('a'));
    fireEvent.click(screen.getByTestId('pouchel-menu-remove'));
    expect(names()).toEqual(['b']);
    expect(changes.actives).toEqual([null]);
    expect(native.calls.map((c) => c.command).filter((c) => c !== 'path_exists')).toEqual([]);
  });

  it('re-links a missing folder and drops its mark at once', async () => {
    missingPaths.add('/home/u/gone');
    const changes = mount([p('gone', { icon: '📦' })]);
    await act(flush);
    picked = ['/mnt/new'];
    fireEvent.click(screen.getByTestId('pouchel-relink'));
    await act(flush);
    expect(changes.lists.at(-1)).toEqual([{ id: 'gone', name: 'gone', path: '/mnt/new', icon: '📦' }]);
    expect(row('gone').dataset.missing).toBe('false');
  });
});

describe('renaming', () => {
  async function startRename(id: string) {
    fireEvent.contextMenu(row(id));
    fireEvent.click(screen.getByTestId('pouchel-menu-rename'));
    return screen.getByTestId('pouchel-rename-input') as HTMLInputElement;
  }

  it('commits the trimmed name on Enter and keeps the old one for a blank text', async () => {
    const changes = mount([p('a')]);
    await act(flush);
    let input = await startRename('a');
    fireEvent.change(input, { target: { value: '   ' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(names()).toEqual(['a']);
    input = await startRename('a');
    fireEvent.change(input, { target: { value: '  Work ' } });
    fireEvent.blur(input);
    expect(names()).toEqual(['Work']);
    expect(changes.lists.at(-1)?.[0].path).toBe('/home/u/a');
  });

  it('keeps Delete inside the box and ignores presses on rows while renaming', async () => {
    const changes = mount([p('a'), p('b')], 'a');
    await act(flush);
    const input = await startRename('b');
    fireEvent.keyDown(input, { key: 'Delete' });
    press('a', 10, 1000);
    expect(changes.lists).toEqual([]);
    expect(changes.actives).toEqual([]);
  });
});

describe('the Delete key', () => {
  it('removes the active pouchel without asking when no text field has the focus', async () => {
    const changes = mount([p('a'), p('b')], 'a');
    await act(flush);
    fireEvent.keyDown(document.body, { key: 'Backspace' });
    expect(changes.lists).toEqual([]);
    fireEvent.keyDown(document.body, { key: 'Delete' });
    expect(names()).toEqual(['b']);
    expect(changes.actives).toEqual([null]);
  });

  it('leaves the pouchel alone when the key goes to a text area or text box', async () => {
    const changes = mount([p('a')], 'a');
    await act(flush);
    const area = document.createElement('textarea');
    document.body.appendChild(area);
    fireEvent.keyDown(area, { key: 'Delete' });
    fireEvent.keyDown(screen.getByTestId('pouchel-add-button'), { key: 'Delete' });
    expect(changes.lists).toHaveLength(1);
    area.remove();
  });
});

describe('adding', () => {
  it('links a picked folder, named after its last component and made active; a cancel keeps the menu', async () => {
    const changes = mount([p('a')]);
    await act(flush);
    fireEvent.click(screen.getByTestId('pouchel-add-button'));
    fireEvent.click(screen.getByTestId('pouchel-link-button'));
    await act(flush);
    expect(screen.getByTestId('pouchel-add-menu')).toBeTruthy();
    expect(native.callsOf('plugin:dialog|open')[0]).toEqual({
      options: { directory: true, multiple: false, title: 'Select folder for pouchel' },
    });
    picked = ['/'];
    fireEvent.click(screen.getByTestId('pouchel-link-button'));
    await act(flush);
    const added = changes.lists.at(-1)!.at(-1)!;
    expect(added).toMatchObject({ name: '', path: '/' });
    expect(changes.actives).toEqual([added.id]);
    expect(screen.getByTestId('pouchel-add-button')).toBeTruthy();
  });

  it('links the same folder twice when asked to', async () => {
    const changes = mount([p('a')]);
    await act(flush);
    picked = ['/home/u/a'];
    fireEvent.click(screen.getByTestId('pouchel-add-button'));
    fireEvent.click(screen.getByTestId('pouchel-link-button'));
    await act(flush);
    expect(changes.lists.at(-1)!.map((x) => x.path)).toEqual(['/home/u/a', '/home/u/a']);
  });

  it('creates a named folder inside the picked parent and adds it as the active pouchel', async () => {
    const changes = mount([]);
    await act(flush);
    fireEvent.click(screen.getByTestId('pouchel-add-button'));
    fireEvent.click(screen.getByTestId('pouchel-create-button'));
    const input = screen.getByTestId('pouchel-new-folder-input') as HTMLInputElement;
    expect(document.activeElement).toBe(input);
    fireEvent.change(input, { target: { value: '  Reports  ' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await act(flush);
    // The picker was cancelled: the row stays with its text.
    expect((screen.getByTestId('pouchel-new-folder-input') as HTMLInputElement).value).toBe('  Reports  ');
    picked = ['/home/u/Documents'];
    fireEvent.click(screen.getByTestId('pouchel-new-folder-submit'));
    await act(flush);
    expect(native.callsOf('create_folder_path')).toEqual([{ path: '/home/u/Documents/Reports' }]);
    expect(changes.lists.at(-1)).toEqual([expect.objectContaining({ name: 'Reports', path: '/home/u/Documents/Reports' })]);
    expect(screen.getByTestId('pouchel-add-button')).toBeTruthy();
  });

  it('logs a failed create, adds nothing and closes the row', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    native.respond = (command) => {
      if (command === 'create_folder_path') throw 'Permission denied (os error 13)';
      if (command === 'plugin:dialog|open') return '/root';
      return true;
    };
    const changes = mount([]);
    await act(flush);
    fireEvent.click(screen.getByTestId('pouchel-add-button'));
    fireEvent.click(screen.getByTestId('pouchel-create-button'));
    fireEvent.change(screen.getByTestId('pouchel-new-folder-input'), { target: { value: 'x' } });
    fireEvent.keyDown(screen.getByTestId('pouchel-new-folder-input'), { key: 'Enter' });
    await act(flush);
    expect(error).toHaveBeenCalledWith('Failed to create folder:', 'Permission denied (os error 13)');
    expect(changes.lists).toEqual([]);
    expect(screen.getByTestId('pouchel-add-button')).toBeTruthy();
  });

  it('refuses a name that is not one folder, says why and keeps the row', async () => {
    const changes = mount([]);
    await act(flush);
    fireEvent.click(screen.getByTestId('pouchel-add-button'));
    fireEvent.click(screen.getByTestId('pouchel-create-button'));
    const input = screen.getByTestId('pouchel-new-folder-input') as HTMLInputElement;
    const cases = [
      ['bad/name', 'A folder name cannot contain "/"'],
      ['../escaped', 'A folder name cannot contain "/"'],
      [' .. ', 'A folder cannot be named "." or ".."'],
      ['tab\there', 'A folder name cannot contain control characters'],
    ];
    for (const [typed, why] of cases) {
      fireEvent.change(input, { target: { value: typed } });
      fireEvent.keyDown(input, { key: 'Enter' });
      await act(flush);
      expect(screen.getByTestId('pouchel-new-folder-problem').textContent).toBe(why);
      expect(input.value).toBe(typed);
    }
    expect(native.callsOf('plugin:dialog|open')).toEqual([]);
    expect(native.callsOf('create_folder_path')).toEqual([]);
    expect(changes.lists).toEqual([]);
    // Typing again clears the message; a good name goes on to the picker.
    fireEvent.change(input, { target: { value: 'good name' } });
    expect(screen.queryByTestId('pouchel-new-folder-problem')).toBeNull();
  });

  it('closes the create row on Escape and does nothing for a blank name', async () => {
    mount([]);
    await act(flush);
    fireEvent.click(screen.getByTestId('pouchel-add-button'));
    fireEvent.click(screen.getByTestId('pouchel-create-button'));
    fireEvent.change(screen.getByTestId('pouchel-new-folder-input'), { target: { value: '  ' } });
    fireEvent.keyDown(screen.getByTestId('pouchel-new-folder-input'), { key: 'Enter' });
    await act(flush);
    expect(native.callsOf('plugin:dialog|open')).toEqual([]);
    fireEvent.keyDown(screen.getByTestId('pouchel-new-folder-input'), { key: 'Escape' });
    expect(screen.getByTestId('pouchel-add-button')).toBeTruthy();
  });
});

describe('files dragged from the system', () => {
  it('highlights the row under the drag and copies a drop on it into that folder', async () => {
    mount([p('a'), p('b')]);
    await act(flush);
    stubRowBoxes(['a', 'b']);
    vi.spyOn(window, 'devicePixelRatio', 'get').mockReturnValue(2);
    act(() => native.emit(DRAG_EVENTS.enter, { paths: ['/x/dir'], position: { x: 40, y: 80 } }));
    expect(row('b').style.boxShadow).toContain('0 0 0 2px');
    expect(list().classList.contains('is-file-drag')).toBe(false);
    act(() => native.emit(DRAG_EVENTS.over, { position: { x: 40, y: 300 } }));
    expect(list().classList.contains('is-file-drag')).toBe(true);
    act(() => native.emit(DRAG_EVENTS.drop, { paths: ['/x/dir', '/x/f.txt'], position: { x: 40, y: 80 } }));
    await act(flush);
    expect(native.callsOf('copy_item_to_folder')).toEqual([
      { source: '/x/dir', destFolder: '/home/u/b' },
      { source: '/x/f.txt', destFolder: '/home/u/b' },
    ]);
    expect(native.callsOf('is_directory')).toEqual([]);
    expect(row('b').style.boxShadow).toBe('');
  });

  it('makes a folder dropped outside the rows a new active pouchel', async () => {
    native.respond = (command, args) => (command === 'is_directory' ? args.path === '/x/Projects' : true);
    const changes = mount([p('a')]);
    await act(flush);
    act(() => native.emit(DRAG_EVENTS.drop, { paths: ['/x/Projects'], position: { x: 5000, y: 5000 } }));
    await act(flush);
    expect(names()).toEqual(['a', 'Projects']);
    expect(changes.actives).toEqual([changes.lists[0][1].id]);
  });

  it('shows the add button as a drop target while files are over it', async () => {
    mount([]);
    await act(flush);
    vi.spyOn(screen.getByTestId('pouchel-add-button'), 'getBoundingClientRect').mockReturnValue(
      DOMRect.fromRect({ x: 0, y: 100, width: 200, height: 24 }),
    );
    act(() => native.emit(DRAG_EVENTS.over, { position: { x: 10, y: 110 } }));
    expect(screen.getByTestId('pouchel-add-button').classList.contains('is-file-over')).toBe(true);
    act(() => native.emit(DRAG_EVENTS.leave, null));
    expect(screen.getByTestId('pouchel-add-button').classList.contains('is-file-over')).toBe(false);
  });

  it('stops listening when the section is removed', async () => {
    mount([p('a')]);
    await act(flush);
    expect(native.listeners.get(DRAG_EVENTS.drop)?.size).toBe(1);
    cleanup();
    expect(native.listeners.get(DRAG_EVENTS.drop)?.size).toBe(0);
  });
});

describe('missing-folder check', () => {
  it('lets the check that completes last win', async () => {
    const answers: ReturnType<typeof deferred<boolean>>[] = [];
    native.respond = (command) => {
      if (command !== 'path_exists') return null;
      const d = deferred<boolean>();
      answers.push(d);
      return d.promise;
    };
    mount([p('a')]);
    await act(flush);
    // A rename changes the list and starts a second check.
    fireEvent.contextMenu(row('a'));
    fireEvent.click(screen.getByTestId('pouchel-menu-rename'));
    fireEvent.change(screen.getByTestId('pouchel-rename-input'), { target: { value: 'b' } });
    fireEvent.keyDown(screen.getByTestId('pouchel-rename-input'), { key: 'Enter' });
    await act(flush);
    expect(answers).toHaveLength(2);
    await act(async () => {
      answers[1].resolve(false);
      await flush();
    });
    expect(row('a').dataset.missing).toBe('true');
    await act(async () => {
      answers[0].resolve(true);
      await flush();
    });
    expect(row('a').dataset.missing).toBe('false');
  });

  it('keeps the marks when a check fails', async () => {
    missingPaths.add('/home/u/a');
    mount([p('a')]);
    await act(flush);
    native.respond = () => Promise.reject('broken');
    fireEvent.contextMenu(row('a'));
    fireEvent.click(screen.getByTestId('pouchel-menu-icon'));
    fireEvent.click(screen.getByTitle('Box'));
    await act(flush);
    expect(row('a').dataset.missing).toBe('true');
  });
});

describe('paste hint', () => {
  it('shows the hint by default and hides it from the header menu, storing "1"', async () => {
    mount([]);
    await act(flush);
    expect(screen.getByTestId('pouchels-paste-hint').textContent).toBe('Ctrl+V paste');
    fireEvent.contextMenu(screen.getByTestId('pouchels-header'), { clientX: 100, clientY: 20 });
    fireEvent.click(screen.getByText('Hide Ctrl+V hint'));
    expect(screen.queryByTestId('pouchels-paste-hint')).toBeNull();
    expect(localStorage.getItem('ov_hide_paste_hint')).toBe('1');
  });

  it('starts hidden when stored as "1" and brings it back, storing "0"', async () => {
    localStorage.setItem('ov_hide_paste_hint', '1');
    mount([]);
    await act(flush);
    expect(screen.getByTestId('pouchels-header').textContent).toBe('Pouchels');
    fireEvent.contextMenu(screen.getByTestId('pouchels-header'), { clientX: 1000, clientY: 20 });
    const menu = screen.getByTestId('pouchels-hint-menu');
    expect(menu.style.left).toBe(`${window.innerWidth - 150}px`);
    fireEvent.click(within(menu).getByText('Show Ctrl+V hint'));
    expect(screen.getByTestId('pouchels-paste-hint')).toBeTruthy();
    expect(localStorage.getItem('ov_hide_paste_hint')).toBe('0');
  });
});

describe('empty list', () => {
  it('invites the user to link or create a folder', async () => {
    mount([]);
    await act(flush);
    expect(list().textContent).toBe('No pouchels yetLink or create a folder');
  });
});
