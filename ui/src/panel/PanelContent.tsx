// The expanded panel's content: header with settings, status strip, the
// sections and the file naming dialog. Built afresh on every expand.
import { useMemo } from 'react';
import { CAPTURE_BINDINGS, type AppData } from '../data/appData';
import { FileNameDialog } from '../flows/FileNameDialog';
import { StatusStrip } from '../flows/StatusStrip';
import type { usePanelFlows } from '../flows/usePanelFlows';
import { PanelHeader, type PanelHeaderProps } from '../header/PanelHeader';
import { PouchelsSection } from '../sections/PouchelsSection';
import { ScratchpadSection } from '../sections/ScratchpadSection';
import { TasksSection } from '../sections/TasksSection';
import { TerminalSection } from '../sections/TerminalSection';
import { SectionLayout } from './SectionLayout';
import { activeNoteTabId, activePouchel, noteTabs, panelSettings, type PanelSettings } from './settings';

type Update = (fields: Partial<AppData>) => void;

export interface PanelContentProps {
  data: AppData;
  update: Update;
  toggle: () => Promise<void>;
  fading: boolean;
  flows: ReturnType<typeof usePanelFlows>;
}

/** The reset answer's eight capture members become `captureShortcuts`; its
 *  non-empty "toggle_panel" becomes `togglePanelShortcut`. */
export function resetFields(bindings: Record<string, unknown>): Partial<AppData> {
  const captureShortcuts: Record<string, string> = {};
  for (const binding of CAPTURE_BINDINGS) {
    const value = bindings[binding];
    if (typeof value === 'string') captureShortcuts[binding] = value;
  }
  const fields: Partial<AppData> = { captureShortcuts };
  const toggle = bindings.toggle_panel;
  if (typeof toggle === 'string' && toggle !== '') fields.togglePanelShortcut = toggle;
  return fields;
}

function headerProps(s: PanelSettings, data: AppData, update: Update, toggle: () => Promise<void>): PanelHeaderProps {
  return {
    ...s,
    onFontSizeChange: (fontSize) => update({ fontSize }),
    onToggleTasks: () => update({ showTasks: !s.showTasks }),
    onTogglePouchels: () => update({ showPouchels: !s.showPouchels }),
    onToggleScratchpad: () => update({ showScratchpad: !s.showScratchpad }),
    onToggleTerminal: () => update({ showTerminal: !s.showTerminal }),
    onToggleAlwaysOnTop: () => update({ alwaysOnTop: !s.alwaysOnTop }),
    onToggleHoverMode: () => update({ hoverMode: !s.hoverMode }),
    onChangePanelSide: (panelSide) => update({ panelSide }),
    onChangeFolderIcon: (folderIcon) => update({ folderIcon }),
    onToggleCaptureEnabled: () => update({ captureEnabled: !s.captureEnabled }),
    onChangeCaptureShortcut: (binding, accelerator) =>
      update({ captureShortcuts: { ...(data.captureShortcuts ?? {}), [binding]: accelerator } }),
    onChangeTogglePanelShortcut: (togglePanelShortcut) => update({ togglePanelShortcut }),
    onResetCaptureShortcuts: (bindings) => update(resetFields(bindings)),
    onCollapse: () => void toggle(),
  };
}

export function PanelContent({ data, update, toggle, fading, flows }: PanelContentProps) {
  const s = panelSettings(data);
  const handlers = useMemo(
    () => ({
      tasks: (tasks: AppData['tasks']) => update({ tasks }),
      pouchels: (pouchels: AppData['pouchels']) => update({ pouchels }),
      active: (activePouchelId: string | null) => update({ activePouchelId }),
      tabs: (scratchpadTabs: AppData['scratchpadTabs']) => update({ scratchpadTabs }),
      activeTab: (activeScratchpadTabId: string) => update({ activeScratchpadTabId }),
      terminalIcon: (terminalIcon: string) => update({ terminalIcon }),
    }),
    [update],
  );
  const pouchel = activePouchel(data);
  const dialog = flows.fileDialog;

  return (
    <div className={`collapse-content${fading ? ' faded' : ''}`}>
      <PanelHeader {...headerProps(s, data, update, toggle)} />
      <StatusStrip message={flows.strip} />
      <SectionLayout
        visible={[s.showTasks, s.showPouchels, s.showScratchpad, s.showTerminal]}
        sectionHeights={data.sectionHeights}
        onSectionHeightsChange={(sectionHeights) => update({ sectionHeights })}
        sections={[
          <TasksSection tasks={data.tasks} onChange={handlers.tasks} />,
          <PouchelsSection
            pouchels={data.pouchels}
            activePouchelId={data.activePouchelId ?? null}
            onPouchelsChange={handlers.pouchels}
            onActiveChange={handlers.active}
            folderIcon={s.folderIcon}
          />,
          <ScratchpadSection
            tabs={noteTabs(data)}
            activeTabId={activeNoteTabId(data)}
            activePouchel={pouchel}
            onTabsChange={handlers.tabs}
            onActiveTabChange={handlers.activeTab}
            onSaveToPouchel={flows.saveNote}
          />,
          <TerminalSection terminalIcon={s.terminalIcon} onChangeTerminalIcon={handlers.terminalIcon} />,
        ]}
      />
      {dialog && (
        <FileNameDialog
          key={dialog.serial}
          mode={dialog.mode}
          extension={dialog.extension}
          pouchelName={pouchel?.name ?? ''}
          onConfirm={(name) => void flows.confirmFileDialog(name)}
          onCancel={flows.cancelFileDialog}
        />
      )}
    </div>
  );
}
