// Folder icons: the codes, their renderer and the choosing grids.
export {
  folderIcons,
  pouchelIconCode,
  DEFAULT_FOLDER_ICON,
  FOLDER,
  FOLDER_NONE,
  FOLDER_YELLOW,
  FOLDER_WHITE,
  FOLDER_BLACK,
  FOLDER_NEON,
  type FolderIconChoice,
} from './folderIcons';
export { renderFolderIcon } from './renderFolderIcon';
export {
  FolderIconGrid,
  folderIconCells,
  type FolderIconGridProps,
  type FolderIconGridVariant,
  type PouchelIconGridProps,
  type DefaultIconGridProps,
  type TerminalIconGridProps,
} from './FolderIconGrid';
