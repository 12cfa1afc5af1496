// The editor's tools, colours and fonts, in tool bar order.
import type { DragKind } from '../annotation/model';

export type ToolId = 'select' | DragKind | 'text' | 'step' | 'eraser';

export interface ToolDefinition {
  readonly id: ToolId;
  readonly glyph: string;
  readonly tooltip: string;
  /** The shortcut key, in either case. */
  readonly key: string;
}

export const TOOLS: readonly ToolDefinition[] = [
  { id: 'select', glyph: '↖', tooltip: 'Select / move / delete (V)', key: 'v' },
  { id: 'rect', glyph: '▭', tooltip: 'Rectangle (R)', key: 'r' },
  { id: 'ellipse', glyph: '◯', tooltip: 'Ellipse (E)', key: 'e' },
  { id: 'line', glyph: '╱', tooltip: 'Line (L)', key: 'l' },
  { id: 'arrow', glyph: '→', tooltip: 'Arrow (A)', key: 'a' },
  { id: 'freehand', glyph: '✏', tooltip: 'Pen (F)', key: 'f' },
  { id: 'highlight', glyph: '▮', tooltip: 'Highlighter (H)', key: 'h' },
  { id: 'text', glyph: 'T', tooltip: 'Text (T)', key: 't' },
  { id: 'bubble', glyph: '💬', tooltip: 'Speech bubble (B)', key: 'b' },
  { id: 'round-bubble', glyph: '⬭', tooltip: 'Round bubble (O)', key: 'o' },
  { id: 'step', glyph: '①', tooltip: 'Numbered step (N)', key: 'n' },
  { id: 'eraser', glyph: '⌫', tooltip: 'Eraser (X)', key: 'x' },
];

export const isDragTool = (tool: ToolId): tool is DragKind =>
  tool !== 'select' && tool !== 'text' && tool !== 'step' && tool !== 'eraser';

export interface ColorChoice {
  readonly label: string;
  readonly value: string;
}

export const COLORS: readonly ColorChoice[] = [
  { label: 'Red', value: '#ef4444' },
  { label: 'Orange', value: '#f97316' },
  { label: 'Yellow', value: '#eab308' },
  { label: 'Green', value: '#22c55e' },
  { label: 'Blue', value: '#3b82f6' },
  { label: 'Purple', value: '#a855f7' },
  { label: 'White', value: '#ffffff' },
  { label: 'Black', value: '#111111' },
];

export interface FontChoice {
  readonly label: string;
  readonly family: string;
}

export const FONTS: readonly FontChoice[] = [
  { label: 'Inter (default)', family: 'Inter, system-ui, sans-serif' },
  { label: 'Arial', family: 'Arial, sans-serif' },
  { label: 'Segoe UI', family: "'Segoe UI', sans-serif" },
  { label: 'Verdana', family: 'Verdana, sans-serif' },
  { label: 'Tahoma', family: 'Tahoma, sans-serif' },
  { label: 'Trebuchet MS', family: "'Trebuchet MS', sans-serif" },
  { label: 'Times New Roman', family: "'Times New Roman', serif" },
  { label: 'Georgia', family: 'Georgia, serif' },
  { label: 'Courier New', family: "'Courier New', monospace" },
  { label: 'Consolas', family: 'Consolas, monospace' },
  { label: 'Impact', family: 'Impact, sans-serif' },
  { label: "Comic Sans MS", family: "'Comic Sans MS', cursive" },
];

/** The cursor over the image when no handle is hovered. */
export function toolCursor(tool: ToolId): string {
  switch (tool) {
    case 'select':
      return 'default';
    case 'text':
      return 'text';
    case 'eraser':
      return 'not-allowed';
    default:
      return 'crosshair';
  }
}
