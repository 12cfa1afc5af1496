// The annotation records of the capture editor: a read-only tagged union, its
// type guards, the drag in progress, handle ids and the geometry constants.
// Coordinates are pixels of the edited image at its natural size.

export type Point = readonly [number, number];

interface Mark {
  readonly id: string;
  /** A CSS colour text. */
  readonly color: string;
  /** Line width, a whole number 1..28. */
  readonly thickness: number;
}

interface Box {
  readonly x: number;
  readonly y: number;
  readonly w: number;
  readonly h: number;
}

interface TextStyle {
  /** In pixels. */
  readonly fontSize: number;
  /** A CSS font-family list. */
  readonly fontFamily: string;
  readonly bold: boolean;
  readonly italic: boolean;
  readonly underline: boolean;
  readonly highlightBg: boolean;
}

export interface RectAnnotation extends Mark, Box {
  readonly type: 'rect';
  readonly filled: boolean;
}

export interface EllipseAnnotation extends Mark, Box {
  readonly type: 'ellipse';
  readonly filled: boolean;
}

export interface HighlightAnnotation extends Mark, Box {
  readonly type: 'highlight';
}

export type BubbleShape = 'rect' | 'round';

export interface BubbleAnnotation extends Mark, Box, TextStyle {
  readonly type: 'bubble';
  readonly shape: BubbleShape;
  readonly text: string;
}

export interface LineAnnotation extends Mark {
  readonly type: 'line';
  readonly x1: number;
  readonly y1: number;
  readonly x2: number;
  readonly y2: number;
}

/** Like a line; the head is at the second point. */
export interface ArrowAnnotation extends Mark {
  readonly type: 'arrow';
  readonly x1: number;
  readonly y1: number;
  readonly x2: number;
  readonly y2: number;
}

export interface FreehandAnnotation extends Mark {
  readonly type: 'freehand';
  /** In drawing order. */
  readonly points: readonly Point[];
}

export interface TextAnnotation extends Mark, TextStyle {
  readonly type: 'text';
  /** Top-left of the first line. */
  readonly x: number;
  readonly y: number;
  /** May hold line breaks. */
  readonly text: string;
}

export interface StepAnnotation extends Mark {
  readonly type: 'step';
  readonly cx: number;
  readonly cy: number;
  /** The whole number shown in the disc. */
  readonly number: number;
}

export type Annotation =
  | RectAnnotation
  | EllipseAnnotation
  | HighlightAnnotation
  | BubbleAnnotation
  | LineAnnotation
  | ArrowAnnotation
  | FreehandAnnotation
  | TextAnnotation
  | StepAnnotation;

export type AnnotationType = Annotation['type'];

export type BoxAnnotation = RectAnnotation | EllipseAnnotation | HighlightAnnotation | BubbleAnnotation;
export type SegmentAnnotation = LineAnnotation | ArrowAnnotation;
export type TextualAnnotation = TextAnnotation | BubbleAnnotation;

export const isBoxAnnotation = (a: Annotation): a is BoxAnnotation =>
  a.type === 'rect' || a.type === 'ellipse' || a.type === 'highlight' || a.type === 'bubble';

export const isSegmentAnnotation = (a: Annotation): a is SegmentAnnotation =>
  a.type === 'line' || a.type === 'arrow';

/** Texts and bubbles: the marks that open in the text field. */
export const isTextualAnnotation = (a: Annotation): a is TextualAnnotation =>
  a.type === 'text' || a.type === 'bubble';

/** The kinds of drag that make a mark; "round-bubble" makes a bubble of shape "round". */
export type BoxDragKind = 'rect' | 'ellipse' | 'highlight' | 'bubble' | 'round-bubble' | 'line' | 'arrow';
export type DragKind = BoxDragKind | 'freehand';

export type DragPreview =
  | {
      readonly kind: BoxDragKind;
      readonly startX: number;
      readonly startY: number;
      readonly endX: number;
      readonly endY: number;
    }
  | { readonly kind: 'freehand'; readonly points: readonly Point[] };

export type BoxHandleId = 'nw' | 'n' | 'ne' | 'e' | 'se' | 's' | 'sw' | 'w';
export type HandleId = BoxHandleId | 'p1' | 'p2' | 'radius';

export interface Handle {
  readonly id: HandleId;
  readonly x: number;
  readonly y: number;
}

export interface Rect {
  readonly x: number;
  readonly y: number;
  readonly w: number;
  readonly h: number;
}

export const DEFAULT_FONT_FAMILY = 'Inter, system-ui, sans-serif';
export const LINE_HEIGHT = 1.2;
/** Estimated character width per pixel of font size, for bounds only. */
export const CHAR_WIDTH = 0.55;
export const HIGHLIGHT_OPACITY = 0.35;
export const MIN_RESIZE_BOX = 6;
export const TEXT_FONT_RANGE = [8, 400] as const;
export const THICKNESS_RANGE = [1, 28] as const;
export const ARROW_HEAD_HALF_ANGLE = Math.PI / 5;

export const stepRadius = (thickness: number) => thickness * 2 + 14;
/** The font size of new texts and bubbles. */
export const textFontSize = (thickness: number) => thickness * 3 + 14;
export const hitTolerance = (thickness: number) => Math.max(6, thickness * 1.5);
export const arrowHeadLength = (thickness: number) => Math.max(thickness * 3.5, 14);

export const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/** Time in milliseconds in base 36, "-", and a random number below 1,000,000 in base 36. */
export function newAnnotationId(now: number = Date.now(), random: () => number = Math.random): string {
  return `${now.toString(36)}-${Math.floor(random() * 1_000_000).toString(36)}`;
}

/** CSS font text, for example "italic bold 20px Arial, sans-serif". */
export function fontString(size: number, family: string, bold: boolean, italic: boolean): string {
  return `${italic ? 'italic ' : ''}${bold ? 'bold ' : ''}${size}px ${family}`;
}
