// The settings menu under the header: every setting of the panel, in
// foldable sections, and the version footer.
import type { ReactNode } from 'react';
import { FolderIconGrid } from '../folderIcons';
import type { BindingName } from '../flows/bindings';
import type { PanelSide } from '../panel/geometry';
import { CaptureSettings } from './CaptureSettings';
import { MenuSection } from './MenuSection';
import { SwitchRow } from './SwitchRow';
import { TextSizeRow } from './TextSizeRow';
import { ThemeList } from './ThemeList';
import type { BindingRefusal, PanelHeaderProps } from './PanelHeader';

export const MENU_SECTIONS = [
  'Text Size',
  'Panels',
  'System',
  'Position',
  'Themes',
  'Default Folder Icon',
  'Screen Capture',
] as const;
export type MenuSectionName = (typeof MENU_SECTIONS)[number];

export interface SettingsMenuProps {
  settings: PanelHeaderProps;
  openSections: Readonly<Record<MenuSectionName, boolean>>;
  onToggleSection: (name: MenuSectionName) => void;
  /** A Panels row closes the menu as well as flipping its section. */
  onClose: () => void;
  launchAtLogin: boolean;
  onToggleLaunchAtLogin: () => void;
  version: string | null;
  recording: BindingName | null;
  onStartRecording: (binding: BindingName) => void;
  onCommitRecording: (binding: BindingName, accelerator: string) => void;
  onStopRecording: () => void;
  onResetDefaults: () => void;
  refusal?: BindingRefusal | null;
}

const SIDES: ReadonlyArray<[PanelSide, string]> = [
  ['left', '◄ Left'],
  ['right', 'Right ►'],
];

export function SettingsMenu(props: SettingsMenuProps) {
  const s = props.settings;
  const section = (name: MenuSectionName, body: ReactNode, className?: string) => (
    <MenuSection
      title={name}
      open={props.openSections[name]}
      onToggle={() => props.onToggleSection(name)}
      className={className}
    >
      {body}
    </MenuSection>
  );
  const panelRow = (label: string, on: boolean, flip: () => void) => (
    <SwitchRow
      label={label}
      on={on}
      onClick={() => {
        props.onClose();
        flip();
      }}
    />
  );

  return (
    <div className="settings-menu" role="menu" aria-label="Settings">
      {section('Text Size', <TextSizeRow fontSize={s.fontSize} onFontSizeChange={s.onFontSizeChange} />)}
      {section(
        'Panels',
        <>
          {panelRow('Tasks', s.showTasks, s.onToggleTasks)}
          {panelRow('Pouchels', s.showPouchels, s.onTogglePouchels)}
          {panelRow('Scratchpad', s.showScratchpad, s.onToggleScratchpad)}
          {panelRow('Terminal', s.showTerminal, s.onToggleTerminal)}
        </>,
      )}
      {section(
        'System',
        <>
          <SwitchRow label="Always on Top" on={s.alwaysOnTop} onClick={s.onToggleAlwaysOnTop} />
          <SwitchRow label="Launch on Startup" on={props.launchAtLogin} onClick={props.onToggleLaunchAtLogin} />
          <SwitchRow label="Hover" on={s.hoverMode} onClick={s.onToggleHoverMode} />
        </>,
      )}
      {section(
        'Position',
        <div className="side-buttons">
          {SIDES.map(([side, label]) => (
            <button
              key={side}
              type="button"
              className={`side-button${s.panelSide === side ? ' is-current' : ''}`}
              data-side={side}
              aria-pressed={s.panelSide === side}
              onClick={() => s.onChangePanelSide(side)}
            >
              {label}
            </button>
          ))}
        </div>,
      )}
      {section('Themes', <ThemeList />)}
      {section(
        'Default Folder Icon',
        <FolderIconGrid variant="default" value={s.folderIcon} onChoose={s.onChangeFolderIcon} />,
      )}
      {section(
        'Screen Capture',
        <CaptureSettings
          captureEnabled={s.captureEnabled}
          onToggleCaptureEnabled={s.onToggleCaptureEnabled}
          captureShortcuts={s.captureShortcuts}
          togglePanelShortcut={s.togglePanelShortcut}
          recording={props.recording}
          onStartRecording={props.onStartRecording}
          onCommit={props.onCommitRecording}
          onCancelRecording={props.onStopRecording}
          onResetDefaults={props.onResetDefaults}
          refusal={props.refusal ?? null}
        />,
        'menu-section--capture',
      )}
      <div className="settings-footer">Orvanta v{props.version ?? '…'}</div>
    </div>
  );
}
