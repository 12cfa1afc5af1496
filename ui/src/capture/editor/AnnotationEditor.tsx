// The capture window's annotation editor: the tool bar, the status line, the
// image with its drawing canvas, the text field and the save dialog. It wires
// events to the state machine, the drawing model and the save flows.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { SaveScreenshotDialog } from '../save/SaveScreenshotDialog';
import { useSaveFlow } from '../save/useSaveFlow';
import type { CaptureImage } from '../captureImage';
import { AnnotationCanvas, editorBackground, paintBase, whenImageDrawable } from './AnnotationCanvas';
import { AnnotationToolbar } from './AnnotationToolbar';
import type { KeyActions } from './keyboard';
import {
  annotations,
  cancelTextEdit,
  chooseTool,
  clearSelection,
  commitTextEdit,
  deleteSelection,
  editFontSize,
  initialEditorState,
  redo,
  redoPossible,
  selectedAnnotation,
  setColor,
  setFontFamily,
  setTextValue,
  setThickness,
  toggleFilled,
  toggleStyle,
  undo,
  undoPossible,
  type EditorState,
} from './editorState';
import { StatusLine, type EditorStatus } from './StatusLine';
import { TextEditField, type OverlayPlacement } from './TextEditField';
import { toolCursor } from './tools';
import { useEditorKeys } from './useEditorKeys';
import { usePointerHandlers } from './usePointerHandlers';
import { useStatus } from './useStatus';

export type { EditorStatus } from './StatusLine';

export interface AnnotationEditorProps {
  /** The image, edited at its natural size. */
  image: CaptureImage;
  onClose: () => void;
  /** CSS pixels of a menu bar above the window's content. */
  menuBarHeight?: number;
  /** Told of every status the status line shows ("idle", "copied", "error"). */
  onStatusChange?: (status: EditorStatus) => void;
}

function placementOf(overlay: HTMLCanvasElement | null): OverlayPlacement {
  if (!overlay) return { left: 0, top: 0, scaleX: 1, scaleY: 1 };
  const rect = overlay.getBoundingClientRect();
  return {
    left: rect.left,
    top: rect.top,
    scaleX: rect.width > 0 ? rect.width / overlay.width : 1,
    scaleY: rect.height > 0 ? rect.height / overlay.height : 1,
  };
}

function useWindowResizeTick(): number {
  const [tick, setTick] = useState(0);
  useEffect(() => {
    const onResize = () => setTick((t) => t + 1);
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);
  return tick;
}

const imageKeys = new WeakMap<CaptureImage, number>();
let nextImageKey = 0;

function imageKey(image: CaptureImage): number {
  let key = imageKeys.get(image);
  if (key === undefined) {
    key = ++nextImageKey;
    imageKeys.set(image, key);
  }
  return key;
}

/** A new image starts a new editing session: no marks, history, selection or pending save of the last one. */
export function AnnotationEditor(props: AnnotationEditorProps) {
  return <EditorSession key={imageKey(props.image)} {...props} />;
}

function EditorSession({ image, onClose, menuBarHeight = 0, onStatusChange }: AnnotationEditorProps) {
  const [state, setState] = useState<EditorState>(initialEditorState);
  const rootRef = useRef<HTMLDivElement | null>(null);
  const baseRef = useRef<HTMLCanvasElement | null>(null);
  const overlayRef = useRef<HTMLCanvasElement | null>(null);
  const fieldRef = useRef<HTMLTextAreaElement | null>(null);
  const layoutTick = useWindowResizeTick();
  const { status, detail, report } = useStatus(onStatusChange);
  const list = annotations(state);
  const canvases = useCallback(() => ({ base: baseRef.current, overlay: overlayRef.current }), []);
  const save = useSaveFlow(canvases, list, report, onClose);
  const handlers = usePointerHandlers(overlayRef, setState);

  useEffect(() => {
    rootRef.current?.focus();
  }, []);

  // When the text field closes, the focus goes back to the editor on the next turn.
  const textEditOpen = state.textEdit !== null;
  const wasEditing = useRef(false);
  useEffect(() => {
    if (wasEditing.current && !textEditOpen) {
      const timer = setTimeout(() => rootRef.current?.focus(), 0);
      wasEditing.current = false;
      return () => clearTimeout(timer);
    }
    wasEditing.current = textEditOpen;
  }, [textEditOpen]);

  const update = useCallback((step: (s: EditorState) => EditorState) => setState(step), []);
  // Copying and saving flatten the base canvas: a frozen screen's pixels are
  // drawn into it first (a copy can come before the canvas has drawn them).
  const withBase = useCallback(
    (job: () => void) =>
      whenImageDrawable(image, (pixels) => {
        paintBase(baseRef.current, pixels);
        job();
      }),
    [image],
  );
  const copy = useCallback(() => withBase(save.copy), [withBase, save.copy]);
  const openSave = useCallback(() => withBase(save.open), [withBase, save.open]);

  const actions: KeyActions = useMemo(
    () => ({
      undo: () => update(undo),
      redo: () => update(redo),
      copy,
      save: openSave,
      close: onClose,
      toggleStyle: (flag) => update((s) => toggleStyle(s, flag)),
      deleteSelection: () => update(deleteSelection),
      clearSelection: () => update(clearSelection),
      chooseTool: (tool) => update((s) => chooseTool(s, tool, false)),
      cancelTextEdit: () => update(cancelTextEdit),
    }),
    [update, copy, openSave, onClose],
  );

  useEditorKeys(
    { saveDialogOpen: save.dialogOpen, textEditOpen, hasSelection: selectedAnnotation(state) !== null },
    actions,
    fieldRef,
  );

  const cursor = state.hoverCursor ?? toolCursor(state.tool);

  return (
    <div
      ref={rootRef}
      tabIndex={-1}
      data-part="annotation-editor"
      style={{
        position: 'fixed',
        inset: 0,
        display: 'flex',
        flexDirection: 'column',
        background: editorBackground,
        paddingTop: menuBarHeight,
        boxSizing: 'border-box',
        outline: 'none',
        overflow: 'hidden',
      }}
    >
      <AnnotationToolbar
        tool={state.tool}
        color={state.color}
        thickness={state.thickness}
        filled={state.filled}
        fontFamily={state.fontFamily}
        bold={state.bold}
        italic={state.italic}
        underline={state.underline}
        highlightBg={state.highlightBg}
        canUndo={undoPossible(state)}
        canRedo={redoPossible(state)}
        onToolChange={(tool) => update((s) => chooseTool(s, tool, true))}
        onColorChange={(color) => update((s) => setColor(s, color))}
        onThicknessChange={(thickness) => update((s) => setThickness(s, thickness))}
        onToggleFilled={() => update(toggleFilled)}
        onFontFamilyChange={(family) => update((s) => setFontFamily(s, family))}
        onToggleBold={() => actions.toggleStyle('bold')}
        onToggleItalic={() => actions.toggleStyle('italic')}
        onToggleUnderline={() => actions.toggleStyle('underline')}
        onToggleHighlightBg={() => actions.toggleStyle('highlightBg')}
        onUndo={actions.undo}
        onRedo={actions.redo}
        onCopy={actions.copy}
        onSave={actions.save}
        onClose={onClose}
      />
      <StatusLine status={status} detail={detail} menuBarHeight={menuBarHeight} />
      <AnnotationCanvas
        image={image}
        state={state}
        cursor={cursor}
        baseRef={baseRef}
        overlayRef={overlayRef}
        handlers={handlers}
        layoutTick={layoutTick}
      />
      {state.textEdit && (
        <TextEditField
          edit={state.textEdit}
          fontSize={editFontSize(state, state.textEdit)}
          fontFamily={state.fontFamily}
          bold={state.bold}
          italic={state.italic}
          underline={state.underline}
          highlightBg={state.highlightBg}
          placement={placementOf(overlayRef.current)}
          fieldRef={fieldRef}
          onChange={(value) => update((s) => setTextValue(s, value))}
          onCommit={() => update(commitTextEdit)}
          onCancel={() => update(cancelTextEdit)}
        />
      )}
      {save.dialogOpen && (
        <SaveScreenshotDialog
          defaultFilename={save.defaultFilename}
          saving={save.saving}
          onConfirm={save.confirm}
          onBrowse={save.browse}
          onCancel={save.cancel}
        />
      )}
    </div>
  );
}
