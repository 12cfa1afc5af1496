// Every editor command defined once: its name, the label and tooltip the tool
// bar shows, what it does and the key that runs it. The tool bar and the
// keyboard shortcuts both read this table.
import type { TextStyleFlag } from './editorState';
import { TOOLS, type ToolId } from './tools';

export interface KeyInput {
  readonly key: string;
  readonly ctrlKey: boolean;
  readonly metaKey: boolean;
  readonly altKey: boolean;
  readonly shiftKey: boolean;
}

/** What commands act on; the editor supplies it. */
export interface EditorActions {
  undo(): void;
  redo(): void;
  copy(): void;
  save(): void;
  close(): void;
  toggleStyle(flag: TextStyleFlag): void;
  deleteSelection(): void;
  clearSelection(): void;
  /** By key: the selection stays. */
  chooseTool(tool: ToolId): void;
}

export interface CommandScope {
  readonly hasSelection: boolean;
}

export interface EditorCommand {
  readonly name: string;
  /** What the tool bar shows on the control. */
  readonly label: string;
  readonly tooltip: string;
  readonly keyTest: (e: KeyInput, scope: CommandScope) => boolean;
  readonly perform: (actions: EditorActions) => void;
}

/** Ctrl or Cmd, either counts. */
const withCommandKey = (e: KeyInput) => e.ctrlKey || e.metaKey;
const letter = (e: KeyInput) => e.key.toLowerCase();
const commandLetter = (l: string) => (e: KeyInput) => withCommandKey(e) && letter(e) === l;
const never = () => false;

export const undoCommand: EditorCommand = {
  name: 'undo',
  label: '↩ Undo',
  tooltip: 'Undo (Ctrl+Z)',
  keyTest: (e) => commandLetter('z')(e) && !e.shiftKey,
  perform: (a) => a.undo(),
};

export const redoCommand: EditorCommand = {
  name: 'redo',
  label: '↪ Redo',
  tooltip: 'Redo (Ctrl+Y)',
  keyTest: (e) => (commandLetter('z')(e) && e.shiftKey) || commandLetter('y')(e),
  perform: (a) => a.redo(),
};

export const saveCommand: EditorCommand = {
  name: 'save',
  label: '💾 Save',
  tooltip: 'Save to file (Ctrl+S)',
  keyTest: commandLetter('s'),
  perform: (a) => a.save(),
};

export const copyCommand: EditorCommand = {
  name: 'copy',
  label: '📋 Copy',
  tooltip: 'Copy to clipboard (Ctrl+C)',
  keyTest: commandLetter('c'),
  perform: (a) => a.copy(),
};

export const closeCommand: EditorCommand = {
  name: 'close',
  label: '✕',
  tooltip: 'Close editor (Esc)',
  keyTest: (e, scope) => e.key === 'Escape' && !scope.hasSelection,
  perform: (a) => a.close(),
};

const styleCommand = (flag: TextStyleFlag, label: string, tooltip: string, key: string | null): EditorCommand => ({
  name: `toggle-${flag}`,
  label,
  tooltip,
  keyTest: key ? commandLetter(key) : never,
  perform: (a) => a.toggleStyle(flag),
});

export const boldCommand = styleCommand('bold', 'B', 'Bold (Ctrl+B)', 'b');
export const italicCommand = styleCommand('italic', 'I', 'Italic (Ctrl+I)', 'i');
export const underlineCommand = styleCommand('underline', 'U', 'Underline (Ctrl+U)', 'u');
export const highlightBgCommand = styleCommand('highlightBg', '▮', 'Highlight text background', null);

export const deleteSelectionCommand: EditorCommand = {
  name: 'delete-selection',
  label: 'Delete',
  tooltip: 'Delete the selected mark',
  keyTest: (e, scope) => (e.key === 'Delete' || e.key === 'Backspace') && scope.hasSelection,
  perform: (a) => a.deleteSelection(),
};

export const clearSelectionCommand: EditorCommand = {
  name: 'clear-selection',
  label: 'Clear selection',
  tooltip: 'Clear the selection (Esc)',
  keyTest: (e, scope) => e.key === 'Escape' && scope.hasSelection,
  perform: (a) => a.clearSelection(),
};

export const toolCommands: readonly EditorCommand[] = TOOLS.map((tool) => ({
  name: `tool-${tool.id}`,
  label: tool.glyph,
  tooltip: tool.tooltip,
  keyTest: (e: KeyInput) => !e.ctrlKey && !e.metaKey && !e.altKey && letter(e) === tool.key,
  perform: (a: EditorActions) => a.chooseTool(tool.id),
}));

/** In the order keys are tried: command-key letters, Delete, Escape, then the tool keys. */
export const KEY_COMMANDS: readonly EditorCommand[] = [
  undoCommand,
  redoCommand,
  copyCommand,
  saveCommand,
  boldCommand,
  italicCommand,
  underlineCommand,
  deleteSelectionCommand,
  clearSelectionCommand,
  closeCommand,
  ...toolCommands,
];
