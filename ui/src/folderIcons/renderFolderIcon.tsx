// Turns an icon code into inline content for a line of text. The content
// takes its container's font size; plain emoji and text also take its colour.
import type { CSSProperties, ReactNode } from 'react';
import { FOLDER, FOLDER_BLACK, FOLDER_NEON, FOLDER_NONE, FOLDER_WHITE, FOLDER_YELLOW } from './folderIcons';

const FILTERS: Readonly<Record<string, string>> = {
  [FOLDER_YELLOW]: 'sepia(1) saturate(300%) brightness(1.15)',
  [FOLDER_WHITE]: 'grayscale(1) brightness(8)',
  [FOLDER_BLACK]: 'grayscale(1) brightness(0.15) contrast(3)',
};

const NEON_STYLE: CSSProperties = {
  display: 'inline-block',
  verticalAlign: '-0.15em',
  filter: 'drop-shadow(0 0 3px #39ff14)',
};

/** A folder outline in neon green, one em square. */
function NeonFolder() {
  return (
    <svg
      className="folder-icon folder-icon--neon"
      viewBox="0 0 22 18"
      width="1em"
      height="1em"
      fill="none"
      style={NEON_STYLE}
      aria-hidden="true"
    >
      <path
        d="M1 4 C1 2.3 2.3 1 4 1 L8.5 1 L10.5 3 L18 3 C19.7 3 21 4.3 21 6 L21 15 C21 16.7 19.7 18 18 18 L4 18 C2.3 18 1 16.7 1 15 Z"
        stroke="#39ff14"
        strokeWidth={1.5}
        strokeLinejoin="round"
      />
    </svg>
  );
}

export function renderFolderIcon(code: string): ReactNode {
  if (code === FOLDER_NONE) return '';
  const filter = Object.hasOwn(FILTERS, code) ? FILTERS[code] : undefined;
  if (filter !== undefined) {
    return (
      <span className="folder-icon" style={{ filter }}>
        {FOLDER}
      </span>
    );
  }
  if (code === FOLDER_NEON) return <NeonFolder />;
  return code;
}
