import { describe, expect, it } from 'vitest';
import type { KeyInput } from './commands';
import { dispatchEditorKey, type KeyActions, type KeyContext } from './keyboard';

function recorder() {
  const calls: string[] = [];
  const actions: KeyActions = {
    undo: () => calls.push('undo'),
    redo: () => calls.push('redo'),
    copy: () => calls.push('copy'),
    save: () => calls.push('save'),
    close: () => calls.push('close'),
    toggleStyle: (flag) => calls.push(`toggle ${flag}`),
    deleteSelection: () => calls.push('delete'),
    clearSelection: () => calls.push('clear selection'),
    chooseTool: (tool) => calls.push(`tool ${tool}`),
    cancelTextEdit: () => calls.push('cancel text'),
  };
  return { calls, actions };
}

const idle: KeyContext = { saveDialogOpen: false, textEditOpen: false, fromTextField: false, hasSelection: false };

type Mods = Partial<Pick<KeyInput, 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>>;
const key = (k: string, mods: Mods = {}): KeyInput => ({
  key: k,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  ...mods,
});

function press(k: KeyInput, ctx: Partial<KeyContext> = {}) {
  const { calls, actions } = recorder();
  const handled = dispatchEditorKey(k, { ...idle, ...ctx }, actions);
  return { handled, calls };
}

describe('editor shortcuts', () => {
  it.each<[string, KeyInput, Partial<KeyContext>, string[]]>([
    ['Ctrl+Z undoes', key('z', { ctrlKey: true }), {}, ['undo']],
    ['Cmd+Z undoes', key('z', { metaKey: true }), {}, ['undo']],
    ['Ctrl+Shift+Z redoes', key('Z', { ctrlKey: true, shiftKey: true }), {}, ['redo']],
    ['Cmd+Shift+Z redoes', key('Z', { metaKey: true, shiftKey: true }), {}, ['redo']],
    ['Ctrl+Y redoes', key('y', { ctrlKey: true }), {}, ['redo']],
    ['Ctrl+C copies', key('c', { ctrlKey: true }), {}, ['copy']],
    ['Ctrl+S opens the save dialog', key('S', { ctrlKey: true }), {}, ['save']],
    ['Ctrl+B toggles bold', key('b', { ctrlKey: true }), {}, ['toggle bold']],
    ['Ctrl+I toggles italic', key('i', { ctrlKey: true }), {}, ['toggle italic']],
    ['Cmd+U toggles underline', key('u', { metaKey: true }), {}, ['toggle underline']],
    ['Delete removes the selection', key('Delete'), { hasSelection: true }, ['delete']],
    ['Backspace removes the selection', key('Backspace'), { hasSelection: true }, ['delete']],
    ['Escape with a selection only clears it', key('Escape'), { hasSelection: true }, ['clear selection']],
    ['Escape without a selection closes', key('Escape'), {}, ['close']],
    ['R chooses the rectangle', key('r'), {}, ['tool rect']],
    ['Shift+R chooses the rectangle too', key('R', { shiftKey: true }), {}, ['tool rect']],
    ['V chooses select', key('v'), {}, ['tool select']],
    ['O chooses the round bubble', key('o'), {}, ['tool round-bubble']],
    ['N chooses the step', key('n'), {}, ['tool step']],
    ['X chooses the eraser', key('X'), {}, ['tool eraser']],
    ['B alone chooses the speech bubble', key('b'), {}, ['tool bubble']],
    ['a tool key keeps working with a selection', key('e'), { hasSelection: true }, ['tool ellipse']],
  ])('%s', (_name, k, ctx, expected) => {
    const { handled, calls } = press(k, ctx);
    expect(calls).toEqual(expected);
    expect(handled).toBe(true);
  });

  it.each<[string, KeyInput, Partial<KeyContext>]>([
    ['Delete without a selection', key('Delete'), {}],
    ['Backspace without a selection', key('Backspace'), {}],
    ['Ctrl with a tool key', key('r', { ctrlKey: true }), {}],
    ['Alt with a tool key', key('r', { altKey: true }), {}],
    ['Cmd with another letter', key('a', { metaKey: true }), {}],
    ['a key that is no tool', key('q'), {}],
    ['any key while the save dialog is open', key('z', { ctrlKey: true }), { saveDialogOpen: true }],
    ['Escape while the save dialog is open', key('Escape'), { saveDialogOpen: true }],
    ['a tool key while a text is typed', key('r'), { textEditOpen: true }],
    ['Ctrl+Z while a text is typed', key('z', { ctrlKey: true }), { textEditOpen: true }],
    ['Escape from the text field itself', key('Escape'), { textEditOpen: true, fromTextField: true }],
  ])('ignores %s and leaves its default action', (_name, k, ctx) => {
    expect(press(k, ctx)).toEqual({ handled: false, calls: [] });
  });

  it('Escape outside the text field cancels the text being typed', () => {
    expect(press(key('Escape'), { textEditOpen: true, hasSelection: true })).toEqual({ handled: true, calls: ['cancel text'] });
  });
});
