// The editor's state machine: plain data and pure transitions for the tool
// bar's controls, the pointer gestures, the text field and the history.
// The React component only feeds events into these functions.
import { annotationFromDrag, cursorForHandle, handleAt, isBigEnough, moveAnnotation, resizeByHandle } from '../annotation/geometry';
import { topmostHit, type TextMeasurer } from '../annotation/hitTest';
import {
  canRedo,
  canUndo,
  currentList,
  newHistory,
  pushHistory,
  redoHistory,
  undoHistory,
  type AnnotationHistory,
  type AnnotationList,
} from '../annotation/history';
import {
  DEFAULT_FONT_FAMILY,
  isTextualAnnotation,
  newAnnotationId,
  textFontSize,
  type Annotation,
  type BubbleShape,
  type DragPreview,
  type HandleId,
  type TextualAnnotation,
} from '../annotation/model';
import { isDragTool, type ToolId } from './tools';

export interface TextEdit {
  /** Where the field's top-left sits, in image pixels. */
  readonly x: number;
  readonly y: number;
  readonly value: string;
  /** Absent for a new text. */
  readonly fontSize?: number;
  /** Only for bubbles. */
  readonly bubble?: { readonly shape: BubbleShape; readonly x: number; readonly y: number; readonly w: number; readonly h: number };
  /** Only when an existing annotation is edited. */
  readonly editingId?: string;
}

export interface HandleDrag {
  readonly handle: HandleId;
  /** The annotation as it was when the drag began. */
  readonly original: Annotation;
  readonly dx: number;
  readonly dy: number;
}

export interface Delta {
  readonly dx: number;
  readonly dy: number;
}

export interface ImagePoint {
  readonly x: number;
  readonly y: number;
}

export interface EditorState {
  readonly tool: ToolId;
  readonly color: string;
  readonly thickness: number;
  readonly filled: boolean;
  readonly fontFamily: string;
  readonly bold: boolean;
  readonly italic: boolean;
  readonly underline: boolean;
  readonly highlightBg: boolean;
  readonly history: AnnotationHistory;
  readonly preview: DragPreview | null;
  readonly selectedId: string | null;
  readonly moveDelta: Delta | null;
  readonly handleDrag: HandleDrag | null;
  readonly hoverCursor: string | null;
  readonly textEdit: TextEdit | null;
  readonly pointerDown: boolean;
  readonly dragStart: ImagePoint | null;
}

/** What a pointer gesture needs from the view: text measuring (none without a 2D context) and the grab distance. */
export interface PointerEnv {
  readonly measurer: TextMeasurer | null;
  readonly grabTolerance: number;
}

export type TextStyleFlag = 'bold' | 'italic' | 'underline' | 'highlightBg';

export function initialEditorState(): EditorState {
  return {
    tool: 'rect',
    color: '#ef4444',
    thickness: 4,
    filled: false,
    fontFamily: DEFAULT_FONT_FAMILY,
    bold: false,
    italic: false,
    underline: false,
    highlightBg: false,
    history: newHistory(),
    preview: null,
    selectedId: null,
    moveDelta: null,
    handleDrag: null,
    hoverCursor: null,
    textEdit: null,
    pointerDown: false,
    dragStart: null,
  };
}

export const annotations = (s: EditorState): AnnotationList => currentList(s.history);
export const undoPossible = (s: EditorState) => canUndo(s.history);
export const redoPossible = (s: EditorState) => canRedo(s.history);
export const selectedAnnotation = (s: EditorState) => annotations(s).find((a) => a.id === s.selectedId) ?? null;

const commit = (s: EditorState, list: AnnotationList): EditorState => ({ ...s, history: pushHistory(s.history, list) });
const replaceIn = (list: AnnotationList, a: Annotation) => list.map((x) => (x.id === a.id ? a : x));
const removeFrom = (list: AnnotationList, id: string) => list.filter((x) => x.id !== id);

const noSelection = { selectedId: null, moveDelta: null, handleDrag: null } as const;

// ---- Tool bar controls ----

/** From the tool bar the selection and hover cursor are cleared; a tool key keeps them. */
export function chooseTool(s: EditorState, tool: ToolId, fromToolbar: boolean): EditorState {
  return fromToolbar ? { ...s, tool, selectedId: null, hoverCursor: null } : { ...s, tool };
}

export const setColor = (s: EditorState, color: string): EditorState => ({ ...s, color });
export const setThickness = (s: EditorState, thickness: number): EditorState => ({ ...s, thickness });
export const setFontFamily = (s: EditorState, fontFamily: string): EditorState => ({ ...s, fontFamily });
export const toggleFilled = (s: EditorState): EditorState => ({ ...s, filled: !s.filled });
export const toggleStyle = (s: EditorState, flag: TextStyleFlag): EditorState => ({ ...s, [flag]: !s[flag] });

// ---- History and selection ----

export const undo = (s: EditorState): EditorState => ({ ...s, ...noSelection, history: undoHistory(s.history) });
export const redo = (s: EditorState): EditorState => ({ ...s, ...noSelection, history: redoHistory(s.history) });
export const clearSelection = (s: EditorState): EditorState => ({ ...s, ...noSelection });

export function deleteSelection(s: EditorState): EditorState {
  const selected = selectedAnnotation(s);
  if (!selected) return clearSelection(s);
  return { ...commit(s, removeFrom(annotations(s), selected.id)), ...noSelection };
}

// ---- What the overlay shows ----

/** The list without the mark being edited as text, with the selection in its live dragged form. */
export function shownList(s: EditorState): AnnotationList {
  const editingId = s.textEdit?.editingId;
  return annotations(s)
    .filter((a) => a.id !== editingId)
    .map((a) => {
      if (a.id !== s.selectedId) return a;
      if (s.handleDrag) return resizeByHandle(s.handleDrag.original, s.handleDrag.handle, s.handleDrag.dx, s.handleDrag.dy);
      if (s.moveDelta) return moveAnnotation(a, s.moveDelta.dx, s.moveDelta.dy);
      return a;
    });
}

// ---- Pointer gestures ----

export function pointerDown(s: EditorState, p: ImagePoint, env: PointerEnv): EditorState {
  if (s.textEdit) return s;
  const down = { ...s, pointerDown: true };
  const list = annotations(s);
  switch (s.tool) {
    case 'select': {
      if (!env.measurer) return down;
      const selected = selectedAnnotation(s);
      const handle = selected ? handleAt(selected, p.x, p.y, env.grabTolerance) : null;
      if (selected && handle) {
        return {
          ...down,
          handleDrag: { handle, original: selected, dx: 0, dy: 0 },
          dragStart: p,
          hoverCursor: cursorForHandle(handle),
        };
      }
      const hit = topmostHit(list, p.x, p.y, env.measurer);
      if (!hit) return { ...down, ...noSelection };
      return { ...down, selectedId: hit.id, moveDelta: { dx: 0, dy: 0 }, handleDrag: null, dragStart: p };
    }
    case 'eraser': {
      if (!env.measurer) return down;
      const hit = topmostHit(list, p.x, p.y, env.measurer);
      if (!hit) return down;
      const erased = commit(down, removeFrom(list, hit.id));
      return hit.id === s.selectedId ? { ...erased, ...noSelection } : erased;
    }
    case 'text': {
      const cleared = { ...down, ...noSelection };
      const hit = env.measurer ? topmostHit(list, p.x, p.y, env.measurer, isTextualAnnotation) : null;
      if (hit && isTextualAnnotation(hit)) return openForEditing(cleared, hit);
      return { ...cleared, textEdit: { x: p.x, y: p.y, value: '' } };
    }
    case 'step': {
      const number = list.filter((a) => a.type === 'step').length + 1;
      const step: Annotation = {
        id: newAnnotationId(),
        type: 'step',
        cx: p.x,
        cy: p.y,
        number,
        color: s.color,
        thickness: s.thickness,
      };
      return commit(down, [...list, step]);
    }
    default: {
      const tool = s.tool;
      if (!isDragTool(tool)) return down;
      const preview: DragPreview =
        tool === 'freehand'
          ? { kind: 'freehand', points: [[p.x, p.y]] }
          : { kind: tool, startX: p.x, startY: p.y, endX: p.x, endY: p.y };
      return { ...down, ...noSelection, preview, dragStart: p };
    }
  }
}

export function pointerMove(s: EditorState, p: ImagePoint, env: PointerEnv): EditorState {
  if (!s.pointerDown) {
    const selected = s.tool === 'select' ? selectedAnnotation(s) : null;
    const handle = selected ? handleAt(selected, p.x, p.y, env.grabTolerance) : null;
    const hoverCursor = handle ? cursorForHandle(handle) : null;
    return hoverCursor === s.hoverCursor ? s : { ...s, hoverCursor };
  }
  if (s.handleDrag && s.dragStart) {
    return { ...s, handleDrag: { ...s.handleDrag, dx: p.x - s.dragStart.x, dy: p.y - s.dragStart.y } };
  }
  if (s.tool === 'select' && s.selectedId && s.dragStart) {
    return { ...s, moveDelta: { dx: p.x - s.dragStart.x, dy: p.y - s.dragStart.y } };
  }
  if (s.preview) {
    const preview: DragPreview =
      s.preview.kind === 'freehand'
        ? { kind: 'freehand', points: [...s.preview.points, [p.x, p.y]] }
        : { ...s.preview, endX: p.x, endY: p.y };
    return { ...s, preview };
  }
  return s;
}

/** The button going up, or the pointer leaving the image with the button down. */
export function pointerUp(s: EditorState): EditorState {
  if (!s.pointerDown) return s;
  const up: EditorState = { ...s, pointerDown: false };
  const list = annotations(s);
  if (s.handleDrag) {
    const { handle, original, dx, dy } = s.handleDrag;
    const done = { ...up, handleDrag: null, dragStart: null, hoverCursor: null };
    if (Math.abs(dx) <= 0.5 && Math.abs(dy) <= 0.5) return done;
    if (!list.some((a) => a.id === original.id)) return done;
    return commit(done, replaceIn(list, resizeByHandle(original, handle, dx, dy)));
  }
  if (s.moveDelta) {
    const { dx, dy } = s.moveDelta;
    const done = { ...up, moveDelta: null, dragStart: null };
    const selected = selectedAnnotation(s);
    if ((dx === 0 && dy === 0) || !selected) return done;
    return commit(done, replaceIn(list, moveAnnotation(selected, dx, dy)));
  }
  if (s.preview) {
    const mark = annotationFromDrag(s.preview, s.color, s.thickness, s.filled);
    const done = { ...up, preview: null, dragStart: null };
    if (!isBigEnough(mark)) return done;
    if (mark.type === 'bubble') {
      const { shape, x, y, w, h } = mark;
      return { ...done, textEdit: { x: x + 10, y: y + 10, value: '', bubble: { shape, x, y, w, h } } };
    }
    return commit(done, [...list, mark]);
  }
  return { ...up, dragStart: null };
}

export function doubleClick(s: EditorState, p: ImagePoint, env: PointerEnv): EditorState {
  if (s.textEdit || !env.measurer) return s;
  const hit = topmostHit(annotations(s), p.x, p.y, env.measurer, isTextualAnnotation);
  return hit && isTextualAnnotation(hit) ? openForEditing(s, hit) : s;
}

// ---- The text field ----

/** Loads the mark's style into the controls and opens it in the text field. */
export function openForEditing(s: EditorState, a: TextualAnnotation): EditorState {
  const loaded: EditorState = {
    ...s,
    ...noSelection,
    color: a.color,
    thickness: a.thickness,
    fontFamily: a.fontFamily,
    bold: a.bold,
    italic: a.italic,
    underline: a.underline,
    highlightBg: a.highlightBg,
  };
  const textEdit: TextEdit =
    a.type === 'bubble'
      ? {
          x: a.x + 10,
          y: a.y + 10,
          value: a.text,
          fontSize: a.fontSize,
          bubble: { shape: a.shape, x: a.x, y: a.y, w: a.w, h: a.h },
          editingId: a.id,
        }
      : { x: a.x, y: a.y, value: a.text, fontSize: a.fontSize, editingId: a.id };
  return { ...loaded, textEdit };
}

export const setTextValue = (s: EditorState, value: string): EditorState =>
  s.textEdit ? { ...s, textEdit: { ...s.textEdit, value } } : s;

export const cancelTextEdit = (s: EditorState): EditorState => ({ ...s, textEdit: null });

/** The font size the field shows and a committed mark gets. */
export const editFontSize = (s: EditorState, edit: TextEdit) => edit.fontSize ?? textFontSize(s.thickness);

export function commitTextEdit(s: EditorState): EditorState {
  const edit = s.textEdit;
  if (!edit) return s;
  const closed: EditorState = { ...s, textEdit: null };
  const list = annotations(s);
  const trimmed = edit.value.trim();
  const style = {
    text: edit.value,
    fontFamily: s.fontFamily,
    bold: s.bold,
    italic: s.italic,
    underline: s.underline,
    highlightBg: s.highlightBg,
    color: s.color,
    thickness: s.thickness,
  };
  if (edit.editingId !== undefined) {
    const old = list.find((a) => a.id === edit.editingId);
    if (!old || !isTextualAnnotation(old)) return closed;
    if (old.type === 'text' && trimmed === '') return commit(closed, removeFrom(list, old.id));
    const fontSize = edit.fontSize ?? old.fontSize ?? textFontSize(s.thickness);
    const replacement: Annotation =
      old.type === 'bubble'
        ? { ...old, ...(edit.bubble ?? {}), ...style, fontSize, type: 'bubble', id: old.id }
        : { ...old, x: edit.x, y: edit.y, ...style, fontSize, type: 'text', id: old.id };
    return commit(closed, replaceIn(list, replacement));
  }
  const fontSize = textFontSize(s.thickness);
  if (edit.bubble) {
    const bubble: Annotation = { id: newAnnotationId(), type: 'bubble', ...edit.bubble, ...style, fontSize };
    return commit(closed, [...list, bubble]);
  }
  if (trimmed === '') return closed;
  const text: Annotation = { id: newAnnotationId(), type: 'text', x: edit.x, y: edit.y, ...style, fontSize };
  return commit(closed, [...list, text]);
}
