// Draws a folder icon code as inline content: the composite folder codes get
// their filter or drawing, every other code is drawn as its own text.
import type { ReactNode } from 'react';

const FOLDER = '📁';

const filtered = (filter: string) => <span style={{ filter }}>{FOLDER}</span>;

const neonFolder = (
  <svg
    viewBox="0 0 22 18"
    width="1em"
    height="1em"
    fill="none"
    style={{ display: 'inline-block', verticalAlign: '-0.15em', filter: 'drop-shadow(0 0 3px #39ff14)' }}
  >
    <path
      d="M1 4 C1 2.3 2.3 1 4 1 L8.5 1 L10.5 3 L18 3 C19.7 3 21 4.3 21 6 L21 15 C21 16.7 19.7 18 18 18 L4 18 C2.3 18 1 16.7 1 15 Z"
      stroke="#39ff14"
      strokeWidth={1.5}
      strokeLinejoin="round"
    />
  </svg>
);

export function renderFolderIcon(code: string): ReactNode {
  switch (code) {
    case `${FOLDER}:none`:
      return '';
    case `${FOLDER}:yellow`:
      return filtered('sepia(1) saturate(300%) brightness(1.15)');
    case `${FOLDER}:white`:
      return filtered('grayscale(1) brightness(8)');
    case `${FOLDER}:black`:
      return filtered('grayscale(1) brightness(0.15) contrast(3)');
    case `${FOLDER}:neon`:
      return neonFolder;
    default:
      return code;
  }
}
