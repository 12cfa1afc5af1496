import { describe, expect, it } from 'vitest';
import { recordingContext } from '../annotation/recordingContext';
import {
  annotations,
  cancelTextEdit,
  chooseTool,
  commitTextEdit,
  deleteSelection,
  doubleClick,
  initialEditorState,
  pointerDown,
  pointerMove,
  pointerUp,
  redo,
  setTextValue,
  shownList,
  undo,
  type EditorState,
  type ImagePoint,
  type PointerEnv,
} from './editorState';
import type { ToolId } from './tools';

const env: PointerEnv = { measurer: recordingContext(), grabTolerance: 8 };
const noContext: PointerEnv = { measurer: null, grabTolerance: 8 };

const at = (x: number, y: number): ImagePoint => ({ x, y });

/** A whole gesture: button down at the first point, moves through the rest, button up. */
function gesture(s: EditorState, points: ImagePoint[], e: PointerEnv = env): EditorState {
  let next = pointerDown(s, points[0], e);
  for (const p of points.slice(1)) next = pointerMove(next, p, e);
  return pointerUp(next);
}

const withTool = (tool: ToolId, s: EditorState = initialEditorState()) => chooseTool(s, tool, true);
const entries = (s: EditorState) => s.history.stack.length;
const drawRect = (s: EditorState, x = 10, y = 10) => gesture(withTool('rect', s), [at(x, y), at(x + 40, y + 30)]);

describe('drawing marks', () => {
  it('starts with the rectangle tool, red, thickness 4 and nothing drawn', () => {
    const s = initialEditorState();
    expect([s.tool, s.color, s.thickness, s.filled, s.fontFamily]).toEqual(['rect', '#ef4444', 4, false, 'Inter, system-ui, sans-serif']);
    expect(annotations(s)).toEqual([]);
  });

  it('a drag with many moves is one history entry', () => {
    const s = gesture(withTool('freehand'), [at(0, 0), at(1, 1), at(2, 3), at(5, 8), at(13, 21)]);
    expect(entries(s)).toBe(2);
    expect(annotations(s)).toMatchObject([{ type: 'freehand', points: [[0, 0], [1, 1], [2, 3], [5, 8], [13, 21]] }]);
    expect(s.preview).toBeNull();
  });

  it('a reversed rectangle drag gives a normalised box in the current colour and thickness', () => {
    const s = gesture({ ...withTool('rect'), color: '#22c55e', thickness: 7, filled: true }, [at(50, 40), at(10, 20)]);
    expect(annotations(s)).toMatchObject([{ type: 'rect', x: 10, y: 20, w: 40, h: 20, color: '#22c55e', thickness: 7, filled: true }]);
  });

  it.each<[ToolId, ImagePoint]>([
    ['rect', at(2, 2)],
    ['ellipse', at(1, 2)],
    ['line', at(4, 0)],
    ['arrow', at(0, -4)],
  ])('a too small %s drag makes no mark and no history entry', (tool, end) => {
    const s = gesture(withTool(tool), [at(0, 0), end]);
    expect(entries(s)).toBe(1);
    expect(s.preview).toBeNull();
  });

  it('a horizontal highlighter swipe draws nothing and adds no undo step', () => {
    const s = gesture(withTool('highlight'), [at(10, 50), at(60, 50), at(200, 50)]);
    expect(entries(s)).toBe(1);
    expect(annotations(s)).toEqual([]);
  });

  it('a click with the pen (one point) makes nothing', () => {
    expect(entries(gesture(withTool('freehand'), [at(5, 5)]))).toBe(1);
  });

  it('the drag preview follows the pointer while the button is down', () => {
    let s = pointerDown(withTool('arrow'), at(1, 2), env);
    s = pointerMove(s, at(30, 40), env);
    expect(s.preview).toEqual({ kind: 'arrow', startX: 1, startY: 2, endX: 30, endY: 40 });
  });

  it('moving without the button down draws nothing', () => {
    const s = pointerMove(withTool('rect'), at(30, 40), env);
    expect(s.preview).toBeNull();
  });

  it('leaving the image ends the drag like the button going up', () => {
    const s = drawRect(initialEditorState());
    expect(s.pointerDown).toBe(false);
    expect(pointerUp(s)).toBe(s);
  });

  it('three steps show 1, 2, 3; after erasing step 2 the next step shows 3 again', () => {
    let s = withTool('step');
    for (const x of [100, 200, 300]) s = gesture(s, [at(x, 100)]);
    expect(annotations(s).map((a) => (a.type === 'step' ? a.number : 0))).toEqual([1, 2, 3]);
    s = gesture(withTool('eraser', s), [at(200, 100)]);
    s = gesture(withTool('step', s), [at(400, 100)]);
    expect(annotations(s).map((a) => (a.type === 'step' ? a.number : 0))).toEqual([1, 3, 3]);
  });

  it('a step is one history entry with the current colour and thickness', () => {
    const s = gesture({ ...withTool('step'), color: '#a855f7', thickness: 9 }, [at(7, 8)]);
    expect(entries(s)).toBe(2);
    expect(annotations(s)).toMatchObject([{ type: 'step', cx: 7, cy: 8, number: 1, color: '#a855f7', thickness: 9 }]);
  });
});

describe('erasing', () => {
  it('removes only the topmost mark hit by a click, as one entry', () => {
    let s = drawRect(initialEditorState(), 10, 10);
    s = drawRect(s, 20, 20);
    const [lower] = annotations(s);
    s = gesture(withTool('eraser', s), [at(30, 30)]);
    expect(annotations(s)).toEqual([lower]);
    expect(entries(s)).toBe(4);
  });

  it('a miss changes nothing', () => {
    const s = gesture(withTool('eraser', drawRect(initialEditorState())), [at(500, 500)]);
    expect(entries(s)).toBe(2);
  });

  it('does nothing without a 2D context', () => {
    const s = gesture(withTool('eraser', drawRect(initialEditorState())), [at(30, 30)], noContext);
    expect(annotations(s)).toHaveLength(1);
  });
});

describe('selecting, moving and resizing', () => {
  const drawn = drawRect(initialEditorState(), 10, 10); // box (10, 10, 40, 30)
  const id = annotations(drawn)[0].id;

  it('selecting is not history', () => {
    const s = gesture(withTool('select', drawn), [at(30, 25)]);
    expect(s.selectedId).toBe(id);
    expect(s.history).toBe(drawn.history);
  });

  it('a click on nothing clears the selection', () => {
    const selected = gesture(withTool('select', drawn), [at(30, 25)]);
    expect(gesture(selected, [at(400, 400)]).selectedId).toBeNull();
  });

  it('dragging the selection shows it moved live and commits one entry on release', () => {
    let s = pointerDown(withTool('select', drawn), at(30, 25), env);
    s = pointerMove(s, at(35, 27), env);
    s = pointerMove(s, at(40, 30), env);
    expect(shownList(s)).toMatchObject([{ x: 20, y: 15 }]);
    expect(annotations(s)).toMatchObject([{ x: 10, y: 10 }]);
    s = pointerUp(s);
    expect(annotations(s)).toMatchObject([{ id, x: 20, y: 15 }]);
    expect(entries(s)).toBe(3);
    expect([s.moveDelta, s.dragStart]).toEqual([null, null]);
  });

  it('a move back to where it started commits nothing', () => {
    const s = gesture(withTool('select', drawn), [at(30, 25), at(60, 60), at(30, 25)]);
    expect(entries(s)).toBe(2);
  });

  it('dragging a handle resizes from the record as it was and commits one entry', () => {
    let s = gesture(withTool('select', drawn), [at(30, 25)]);
    s = pointerDown(s, at(50, 40), env); // the "se" handle
    expect(s.handleDrag?.handle).toBe('se');
    expect(s.hoverCursor).toBe('nwse-resize');
    s = pointerMove(s, at(60, 45), env);
    s = pointerMove(s, at(70, 50), env);
    expect(shownList(s)).toMatchObject([{ w: 60, h: 40 }]);
    s = pointerUp(s);
    expect(annotations(s)).toMatchObject([{ id, x: 10, y: 10, w: 60, h: 40 }]);
    expect(entries(s)).toBe(3);
    expect([s.handleDrag, s.hoverCursor]).toEqual([null, null]);
  });

  it.each([
    [0.5, 0.5, 2],
    [0.6, 0, 3],
    [0, -0.6, 3],
  ])('a handle drag by (%d, %d) gives %d history entries', (dx, dy, expected) => {
    let s = gesture(withTool('select', drawn), [at(30, 25)]);
    s = gesture(s, [at(50, 40), at(50 + dx, 40 + dy)]);
    expect(entries(s)).toBe(expected);
    if (expected === 2) expect(annotations(s)).toBe(annotations(drawn));
  });

  it('shows the handle cursor on hover with the select tool only', () => {
    const s = gesture(withTool('select', drawn), [at(30, 25)]);
    expect(pointerMove(s, at(10, 25), env).hoverCursor).toBe('ew-resize');
    expect(pointerMove(s, at(30, 25), env).hoverCursor).toBeNull();
    expect(pointerMove(chooseTool(s, 'rect', false), at(10, 25), env).hoverCursor).toBeNull();
  });

  it('does nothing without a 2D context', () => {
    const s = gesture(withTool('select', drawn), [at(30, 25)], noContext);
    expect(s.selectedId).toBeNull();
  });

  it('Delete removes the selection as one entry and clears it', () => {
    const s = deleteSelection(gesture(withTool('select', drawn), [at(30, 25)]));
    expect(annotations(s)).toEqual([]);
    expect(s.selectedId).toBeNull();
    expect(entries(s)).toBe(3);
  });

  it('choosing a tool on the tool bar clears the selection; by key it stays', () => {
    const s = gesture(withTool('select', drawn), [at(30, 25)]);
    expect(chooseTool(s, 'rect', false).selectedId).toBe(id);
    expect(chooseTool(s, 'rect', true).selectedId).toBeNull();
  });

  it('a new drag with a drawing tool clears the selection', () => {
    const s = gesture(withTool('select', drawn), [at(30, 25)]);
    expect(pointerDown(chooseTool(s, 'rect', false), at(100, 100), env).selectedId).toBeNull();
  });
});

describe('undo and redo', () => {
  it('after one rectangle undo shows the empty image and redo brings it back', () => {
    const s = drawRect(initialEditorState());
    expect(annotations(undo(s))).toEqual([]);
    expect(annotations(redo(undo(s)))).toEqual(annotations(s));
  });

  it('drawing after an undo drops the redo entries', () => {
    const s = drawRect(undo(drawRect(drawRect(initialEditorState()))), 100, 100);
    expect(annotations(s)).toHaveLength(2);
    expect(annotations(redo(s))).toBe(annotations(s));
  });

  it('undo and redo clear the selection', () => {
    let s = drawRect(drawRect(initialEditorState()), 200, 200);
    s = gesture(withTool('select', s), [at(220, 220)]);
    expect(undo(s).selectedId).toBeNull();
    expect(redo(undo(s)).selectedId).toBeNull();
  });
});

describe('texts and bubbles', () => {
  const typed = (s: EditorState, value: string) => commitTextEdit(setTextValue(s, value));

  it('a click with the text tool opens an empty field at the point; nothing is added yet', () => {
    const s = gesture(withTool('text'), [at(40, 50)]);
    expect(s.textEdit).toEqual({ x: 40, y: 50, value: '' });
    expect(entries(s)).toBe(1);
  });

  it('opens a new field even without a 2D context', () => {
    expect(gesture(withTool('text'), [at(1, 2)], noContext).textEdit).toEqual({ x: 1, y: 2, value: '' });
  });

  it('a new text keeps the value as typed and takes the current style and size', () => {
    const open = gesture({ ...withTool('text'), thickness: 2, bold: true, color: '#3b82f6' }, [at(40, 50)]);
    const s = typed(open, '  hi\nthere ');
    expect(annotations(s)).toMatchObject([
      { type: 'text', x: 40, y: 50, text: '  hi\nthere ', fontSize: 20, bold: true, color: '#3b82f6', thickness: 2 },
    ]);
    expect(s.textEdit).toBeNull();
    expect(entries(s)).toBe(2);
  });

  it('a blank new text adds nothing', () => {
    const s = typed(gesture(withTool('text'), [at(40, 50)]), '  \n ');
    expect([entries(s), s.textEdit]).toEqual([1, null]);
  });

  it('presses on the image are ignored while typing', () => {
    const open = gesture(withTool('text'), [at(40, 50)]);
    expect(pointerDown(open, at(100, 100), env)).toBe(open);
    expect(doubleClick(open, at(40, 50), env)).toBe(open);
  });

  const withText = typed(gesture({ ...withTool('text'), color: '#eab308', italic: true, thickness: 6 }, [at(40, 50)]), 'note');
  const textId = annotations(withText)[0].id;

  it('clicking an existing text opens it with its own colour, size and styles loaded', () => {
    const reset = { ...withText, color: '#111111', italic: false, thickness: 1 };
    const s = gesture(withTool('text', reset), [at(45, 55)]);
    expect(s.textEdit).toEqual({ x: 40, y: 50, value: 'note', fontSize: 32, editingId: textId });
    expect([s.color, s.italic, s.thickness]).toEqual(['#eab308', true, 6]);
    expect(shownList(s)).toEqual([]);
  });

  it('an edited text is replaced under the same id, as one entry', () => {
    const s = typed(gesture(withTool('text', withText), [at(45, 55)]), 'changed');
    expect(annotations(s)).toMatchObject([{ id: textId, text: 'changed', fontSize: 32 }]);
    expect(entries(s)).toBe(3);
  });

  it('emptying an edited text removes it', () => {
    const s = typed(gesture(withTool('text', withText), [at(45, 55)]), ' ');
    expect(annotations(s)).toEqual([]);
    expect(entries(s)).toBe(3);
  });

  it('cancelling an edit leaves the text as it was', () => {
    const s = cancelTextEdit(setTextValue(gesture(withTool('text', withText), [at(45, 55)]), 'x'));
    expect(annotations(s)).toBe(annotations(withText));
  });

  it('a double-click with any tool opens the topmost text', () => {
    const s = doubleClick(withTool('rect', withText), at(45, 55), env);
    expect(s.textEdit?.editingId).toBe(textId);
  });

  it('an edited text that is gone (undone meanwhile) just closes the field', () => {
    const open = gesture(withTool('text', withText), [at(45, 55)]);
    const s = typed(undo(open), 'late');
    expect(annotations(s)).toEqual([]);
    expect(s.textEdit).toBeNull();
  });

  const bubbleDrag = (tool: ToolId = 'bubble') => gesture(withTool(tool), [at(10, 20), at(110, 80)]);

  it('a bubble drag opens a field inside the bubble and adds nothing yet', () => {
    const s = bubbleDrag('round-bubble');
    expect(s.textEdit).toEqual({ x: 20, y: 30, value: '', bubble: { shape: 'round', x: 10, y: 20, w: 100, h: 60 } });
    expect(entries(s)).toBe(1);
  });

  it('a bubble dragged and then cancelled leaves nothing', () => {
    const s = cancelTextEdit(bubbleDrag());
    expect([entries(s), s.textEdit]).toEqual([1, null]);
  });

  it('a bubble confirmed with no text stays as an empty outline', () => {
    const s = typed(bubbleDrag(), '');
    expect(annotations(s)).toMatchObject([{ type: 'bubble', shape: 'rect', x: 10, y: 20, w: 100, h: 60, text: '', fontSize: 26 }]);
  });

  it('emptying an edited bubble keeps an empty bubble', () => {
    const withBubble = typed(bubbleDrag(), 'hello');
    const id = annotations(withBubble)[0].id;
    const open = gesture(withTool('text', withBubble), [at(50, 50)]);
    expect(open.textEdit).toMatchObject({ x: 20, y: 30, value: 'hello', editingId: id, bubble: { shape: 'rect' } });
    const s = typed(open, '   ');
    expect(annotations(s)).toMatchObject([{ id, type: 'bubble', text: '   ' }]);
  });
});
