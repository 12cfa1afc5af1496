// The docked panel: owns the user's record in memory, docks and collapses
// its window, and draws the header, the sections and the capture flows.
import { useCallback, useRef, type CSSProperties } from 'react';
import { useAppData } from '../data/useAppData';
import { InstantFileDialog } from '../flows/InstantFileDialog';
import { Toast } from '../flows/Toast';
import { usePanelFlows } from '../flows/usePanelFlows';
import { invoke } from '../native/core';
import { AnimatedBackground, ThemeProvider, themeById } from '../theme';
import { CollapsedBar } from './CollapsedBar';
import { PanelContent } from './PanelContent';
import { panelSideOf } from './settings';
import { solidBackground } from './solidBackground';
import { useHoverMode } from './useHoverMode';
import { usePanelToggle } from './usePanelToggle';
import { usePanelWindow } from './usePanelWindow';
import './panel.css';

const pointerInside = () => invoke<boolean>('is_cursor_in_window').then(Boolean);

export function PanelApp() {
  const { data, loaded, update } = useAppData();
  const record = useRef(data);
  record.current = data;

  const panel = usePanelToggle(record);
  usePanelWindow({ data, update, toggle: panel.toggle });
  useHoverMode({
    enabled: Boolean(data.hoverMode),
    collapsed: panel.collapsed,
    pointerInside,
    isEnabled: () => Boolean(record.current.hoverMode),
    isCollapsed: panel.isCollapsed,
    guardHeld: panel.guardHeld,
    toggle: () => void panel.toggle(),
  });
  const flows = usePanelFlows({
    data,
    loaded,
    record,
    isCollapsed: panel.isCollapsed,
    toggle: panel.toggle,
    guardHeld: panel.guardHeld,
  });
  const setThemeId = useCallback((themeId: string) => update({ themeId }), [update]);

  if (!loaded) {
    return <div className="panel-loading">Loading...</div>;
  }

  const theme = themeById(data.themeId ?? 'default');
  const rootStyle = { '--panel-bg-solid': solidBackground(theme.background) } as CSSProperties;
  const pending = flows.pending;

  return (
    <ThemeProvider themeId={data.themeId ?? 'default'} onThemeChange={setThemeId}>
      <AnimatedBackground paused={panel.collapsed} />
      <div
        className="app-root panel"
        data-theme={theme.id}
        data-toggle-guard={panel.guarding ? 'held' : undefined}
        style={rootStyle}
      >
        {!panel.collapsed && (
          <PanelContent data={data} update={update} toggle={panel.toggle} fading={panel.fading} flows={flows} />
        )}
        {pending && (
          <InstantFileDialog
            key={pending.serial}
            mode={pending.mode}
            pouchelName={pending.pouchel.name}
            onSave={(typed, defaultName) => void flows.saveInstant(typed, defaultName)}
            onCancel={flows.cancelInstant}
          />
        )}
        {!pending && <Toast message={flows.toast} />}
        {panel.collapsed && <CollapsedBar side={panelSideOf(data)} onExpand={() => void panel.toggle()} />}
      </div>
    </ThemeProvider>
  );
}
