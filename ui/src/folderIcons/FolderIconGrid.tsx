// The grid in which the user picks a folder icon, in its three variants:
// a pouchel's own icon, the default folder icon (settings), the terminal icon.
import type { CSSProperties, ReactNode } from 'react';
import { useTheme } from '../theme/ThemeContext';
import { withAlpha } from '../theme/themes';
import { DEFAULT_FOLDER_ICON, FOLDER_NONE, folderIcons } from './folderIcons';
import { renderFolderIcon } from './renderFolderIcon';
import './folderIcons.css';

export type FolderIconGridVariant = 'pouchel' | 'default' | 'terminal';

export interface PouchelIconGridProps {
  variant: 'pouchel';
  /** The pouchel's own `icon`; undefined when it has none (uses the default). */
  value: string | undefined;
  /** The new `icon`: undefined for "Use default icon" (remove the member). */
  onChoose: (icon: string | undefined) => void;
  /** The "←" button: back to the context menu's entries. */
  onBack: () => void;
}

export interface DefaultIconGridProps {
  variant: 'default';
  /** The stored `folderIcon`; undefined means "📁". */
  value: string | undefined;
  onChoose: (icon: string) => void;
}

export interface TerminalIconGridProps {
  variant: 'terminal';
  /** The stored `terminalIcon`; undefined means "📁". */
  value: string | undefined;
  onChoose: (icon: string) => void;
}

export type FolderIconGridProps = PouchelIconGridProps | DefaultIconGridProps | TerminalIconGridProps;

interface Cell {
  key: string;
  /** What a click hands over; undefined only for the pouchel's "default". */
  value: string | undefined;
  title: string;
  content: ReactNode;
  kind: 'code' | 'word';
}

function codeCell(icon: string, label: string, content: ReactNode = renderFolderIcon(icon)): Cell {
  return { key: icon, value: icon, title: label, content, kind: 'code' };
}

function wordCell(key: string, value: string | undefined, title: string, symbol: string | null, word: string): Cell {
  const content = (
    <>
      {symbol !== null && <span className="folder-icon-cell__symbol">{symbol}</span>}
      <span className="folder-icon-cell__word">{word}</span>
    </>
  );
  return { key, value, title, content, kind: 'word' };
}

/** The cells of a variant, in order. */
export function folderIconCells(variant: FolderIconGridVariant): Cell[] {
  switch (variant) {
    case 'pouchel':
      return [
        wordCell('default', undefined, 'Use default icon', '↩', 'default'),
        wordCell('none', '', 'No icon', '—', 'none'),
        ...folderIcons.filter((c) => c.icon !== FOLDER_NONE).map((c) => codeCell(c.icon, c.label)),
      ];
    case 'default':
      return [wordCell('none', '', 'No icon', null, 'none'), ...folderIcons.map((c) => codeCell(c.icon, c.label))];
    case 'terminal':
      return folderIcons.map((c) =>
        c.icon === FOLDER_NONE
          ? codeCell(c.icon, c.label, <span className="folder-icon-cell__dim">—</span>)
          : codeCell(c.icon, c.label),
      );
  }
}

export function FolderIconGrid(props: FolderIconGridProps) {
  const { theme } = useTheme();
  const { variant } = props;
  const chosenValue = variant === 'pouchel' ? props.value : (props.value ?? DEFAULT_FOLDER_ICON);
  const colors = {
    '--fig-accent': theme.accent,
    '--fig-chosen-bg': withAlpha(theme.accent, '22'),
    '--fig-hover-bg': withAlpha(theme.accent, '1a'),
  } as CSSProperties;

  const choose = (cell: Cell) => {
    if (props.variant === 'pouchel') props.onChoose(cell.value);
    else props.onChoose(cell.value ?? '');
  };

  return (
    <div className={`folder-icon-picker folder-icon-picker--${variant}`} style={colors}>
      {props.variant === 'pouchel' && (
        <div className="folder-icon-picker__heading">
          <button type="button" className="folder-icon-picker__back" title="Back" onClick={props.onBack}>
            ←
          </button>
          <span>Choose icon</span>
        </div>
      )}
      {variant === 'terminal' && <div className="folder-icon-picker__heading">Terminal Icon</div>}
      <div className={`folder-icon-grid folder-icon-grid--${variant}`} role="group">
        {folderIconCells(variant).map((cell) => {
          const chosen = cell.value === chosenValue;
          return (
            <button
              key={cell.key}
              type="button"
              className={`folder-icon-cell folder-icon-cell--${cell.kind}${chosen ? ' is-chosen' : ''}`}
              title={cell.title}
              aria-label={cell.title}
              aria-pressed={chosen}
              onClick={() => choose(cell)}
            >
              {cell.content}
            </button>
          );
        })}
      </div>
    </div>
  );
}
