// What the overlay canvas shows for an editor state: the shown marks, the
// drag in progress, the outline of a bubble being typed and the selection.
import { drawAnnotation, drawSelectionOverlay, type DrawingContext } from '../annotation/draw';
import { annotationFromDrag } from '../annotation/geometry';
import { DEFAULT_FONT_FAMILY, textFontSize, type Annotation } from '../annotation/model';
import { shownList, type EditorState } from './editorState';

export type OverlayContext = DrawingContext & Pick<CanvasRenderingContext2D, 'clearRect'>;

/** Handles are about 11 CSS pixels on screen: q is image pixels per CSS pixel. */
export const handleDrawSize = (q: number) => Math.max(6, 11 * q);
export const handleGrabTolerance = (q: number) => Math.max(8, 11 * q);

/** The outline of the bubble being typed, without its text. */
function typedBubble(s: EditorState): Annotation | null {
  const bubble = s.textEdit?.bubble;
  if (!bubble) return null;
  return {
    id: 'typed-bubble',
    type: 'bubble',
    ...bubble,
    text: '',
    fontSize: textFontSize(s.thickness),
    fontFamily: DEFAULT_FONT_FAMILY,
    bold: false,
    italic: false,
    underline: false,
    highlightBg: false,
    color: s.color,
    thickness: s.thickness,
  };
}

/** Clears the overlay and draws it whole. */
export function drawEditorOverlay(
  ctx: OverlayContext,
  s: EditorState,
  width: number,
  height: number,
  handleSize: number,
): void {
  ctx.clearRect(0, 0, width, height);
  const shown = shownList(s);
  for (const a of shown) drawAnnotation(ctx, a);
  if (s.preview) drawAnnotation(ctx, annotationFromDrag(s.preview, s.color, s.thickness, s.filled));
  const bubble = typedBubble(s);
  if (bubble) drawAnnotation(ctx, bubble);
  const selected = s.selectedId ? shown.find((a) => a.id === s.selectedId) : undefined;
  if (selected) drawSelectionOverlay(ctx, selected, handleSize);
}
