// Folder icon codes and the table of codes the user is offered.
//
// A code is any text. Five composite codes ("📁:" and a word) stand for a
// tinted or drawn folder; every other text, the empty one included, is drawn
// as it stands. Codes are compared as exact texts, variation selectors too.

export const FOLDER = '📁';
export const FOLDER_NONE = '📁:none';
export const FOLDER_YELLOW = '📁:yellow';
export const FOLDER_WHITE = '📁:white';
export const FOLDER_BLACK = '📁:black';
export const FOLDER_NEON = '📁:neon';

/** The icon of a folder when nothing else is stored. */
export const DEFAULT_FOLDER_ICON = FOLDER;

export interface FolderIconChoice {
  /** The icon code. */
  readonly icon: string;
  /** Tooltip of its grid cell. */
  readonly label: string;
}

/** The 17 codes offered in the icon grids, in order. */
export const folderIcons: readonly FolderIconChoice[] = [
  { icon: FOLDER_NONE, label: 'No icon' },
  { icon: FOLDER, label: 'Classic (yellow on Windows)' },
  { icon: FOLDER_YELLOW, label: 'Yellow folder' },
  { icon: FOLDER_WHITE, label: 'White folder' },
  { icon: FOLDER_BLACK, label: 'Black folder' },
  { icon: FOLDER_NEON, label: 'Neon green folder' },
  { icon: '\u{1F4C2}', label: 'Open folder' },
  { icon: '\u{1F5C2}\u{FE0F}', label: 'Dividers' },
  { icon: '\u{1F5C3}\u{FE0F}', label: 'File box' },
  { icon: '\u{1F4BC}', label: 'Briefcase' },
  { icon: '\u{1F4E6}', label: 'Box' },
  { icon: '\u{1F9F0}', label: 'Toolbox' },
  { icon: '\u{1F5C4}\u{FE0F}', label: 'Cabinet' },
  { icon: '\u{1F4DA}', label: 'Books' },
  { icon: '\u{1F510}', label: 'Secure' },
  { icon: '\u{1F4CC}', label: 'Pinned' },
  { icon: '\u{1F3F7}\u{FE0F}', label: 'Tag' },
];

/**
 * The code a pouchel shows: its own `icon` when the member is present (even
 * the empty text), else the default icon (`folderIcon`, "📁" when absent).
 */
export function pouchelIconCode(own: string | undefined, folderIcon: string | undefined): string {
  return own !== undefined ? own : (folderIcon ?? DEFAULT_FOLDER_ICON);
}
