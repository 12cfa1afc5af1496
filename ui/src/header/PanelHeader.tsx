// The top row of the expanded panel (collapse, title, settings, minimise,
// close) and the settings menu that drops down from it.
import { useCallback, useEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import type { BindingName } from '../flows/bindings';
import { errorText } from '../flows/errorText';
import * as autostart from '../native/autostart';
import { getVersion } from '../native/app';
import { closeWindow, minimizeWindow } from '../native/commands';
import { invoke } from '../native/core';
import { currentWindow } from '../native/window';
import type { PanelSide } from '../panel/geometry';
import { GearIcon } from './icons';
import { MENU_SECTIONS, SettingsMenu, type MenuSectionName } from './SettingsMenu';
import './header.css';

export interface PanelHeaderProps {
  fontSize: number;
  onFontSizeChange: (size: number) => void;
  showTasks: boolean;
  showPouchels: boolean;
  showScratchpad: boolean;
  showTerminal: boolean;
  onToggleTasks: () => void;
  onTogglePouchels: () => void;
  onToggleScratchpad: () => void;
  onToggleTerminal: () => void;
  alwaysOnTop: boolean;
  onToggleAlwaysOnTop: () => void;
  hoverMode: boolean;
  onToggleHoverMode: () => void;
  panelSide: PanelSide;
  onChangePanelSide: (side: PanelSide) => void;
  folderIcon: string;
  onChangeFolderIcon: (icon: string) => void;
  captureEnabled: boolean;
  onToggleCaptureEnabled: () => void;
  captureShortcuts: Record<string, string>;
  onChangeCaptureShortcut: (binding: string, accelerator: string) => void;
  togglePanelShortcut: string;
  onChangeTogglePanelShortcut: (accelerator: string) => void;
  /** All nine bindings as the native side's reset answered them. */
  onResetCaptureShortcuts: (bindings: Record<string, string>) => void;
  onCollapse: () => void;
}

const allOpen = () =>
  Object.fromEntries(MENU_SECTIONS.map((name) => [name, true])) as Record<MenuSectionName, boolean>;

/** Why the native side refused the last recorded combination of a binding. */
export interface BindingRefusal {
  binding: BindingName;
  text: string;
}

const suspendShortcuts = () => invoke('suspend_capture_shortcuts').catch(() => {});
const resumeShortcuts = () => invoke('resume_capture_shortcuts').catch(() => {});

function useLaunchAtLogin() {
  const [on, setOn] = useState(false);
  const shown = useRef(on);
  shown.current = on;
  useEffect(() => {
    let alive = true;
    autostart.isEnabled().then(
      (enabled) => alive && setOn(Boolean(enabled)),
      () => {},
    );
    return () => {
      alive = false;
    };
  }, []);
  const toggle = useCallback(async () => {
    const wasOn = shown.current;
    try {
      await (wasOn ? autostart.disable() : autostart.enable());
      setOn(!wasOn);
    } catch (error) {
      console.error('Autostart toggle failed:', error);
    }
  }, []);
  return [on, toggle] as const;
}

function useAppVersion(): string | null {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let alive = true;
    getVersion().then(
      (v) => alive && setVersion(String(v)),
      () => {},
    );
    return () => {
      alive = false;
    };
  }, []);
  return version;
}

export function PanelHeader(props: PanelHeaderProps) {
  const [menuOpen, setMenuOpen] = useState(false);
  const [openSections, setOpenSections] = useState(allOpen);
  const [recording, setRecording] = useState<BindingName | null>(null);
  const [refusal, setRefusal] = useState<BindingRefusal | null>(null);
  const [launchAtLogin, toggleLaunchAtLogin] = useLaunchAtLogin();
  const version = useAppVersion();
  const wrap = useRef<HTMLDivElement>(null);
  const recordingRef = useRef(recording);
  recordingRef.current = recording;

  const startRecording = useCallback((binding: BindingName) => {
    void suspendShortcuts();
    setRefusal(null);
    setRecording(binding);
  }, []);
  const stopRecording = useCallback(() => {
    void resumeShortcuts();
    setRecording(null);
  }, []);

  // A press outside the header and the menu closes the menu, resumes the
  // shortcuts and ends any recording.
  useEffect(() => {
    if (!menuOpen) return;
    const onPress = (e: MouseEvent) => {
      if (wrap.current && e.target instanceof Node && wrap.current.contains(e.target)) return;
      setMenuOpen(false);
      stopRecording();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && recordingRef.current === null) setMenuOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    window.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onPress);
      window.removeEventListener('keydown', onKey);
    };
  }, [menuOpen, stopRecording]);

  // A collapse removes the header; a recording it interrupts must not leave
  // the shortcuts suspended.
  useEffect(
    () => () => {
      if (recordingRef.current !== null) void resumeShortcuts();
    },
    [],
  );

  // Closing the menu by its button or a Panels row ends a recording too, so
  // the shortcuts never stay suspended behind a closed menu.
  const closeMenu = () => {
    setMenuOpen(false);
    if (recordingRef.current !== null) stopRecording();
  };

  // The native side checks the combination first (a bare key, one bound to
  // another binding, one another program holds); only one it accepts is
  // stored, and a refused one leaves the binding as it was, with the reason.
  const commitRecording = async (binding: BindingName, accelerator: string) => {
    setRecording(null);
    try {
      await invoke('set_capture_shortcut', { mode: binding, shortcut: accelerator });
    } catch (error) {
      setRefusal({ binding, text: errorText(error) });
      void resumeShortcuts();
      return;
    }
    setRefusal(null);
    if (binding === 'toggle_panel') props.onChangeTogglePanelShortcut(accelerator);
    else props.onChangeCaptureShortcut(binding, accelerator);
    void resumeShortcuts();
  };

  const resetDefaults = async () => {
    try {
      const defaults = await invoke<Record<string, string>>('reset_capture_shortcuts');
      props.onResetCaptureShortcuts(defaults ?? {});
      setRefusal(null);
      stopRecording();
    } catch (error) {
      console.error('reset failed', error);
    }
  };

  // The row drags the window; its buttons do not.
  const onRowMouseDown = (e: ReactMouseEvent) => {
    if (e.button !== 0 || (e.target instanceof Element && e.target.closest('button'))) return;
    currentWindow.startDragging().catch(() => {});
  };

  const left = props.panelSide === 'left';
  return (
    <div className="panel-header-wrap" ref={wrap}>
      <header className="panel-header" data-drag-region="" onMouseDown={onRowMouseDown}>
        <button
          type="button"
          className="header-button collapse-button"
          data-testid="collapse-button"
          title="Collapse"
          onClick={props.onCollapse}
        >
          {left ? '◀' : '▶'}
        </button>
        <span className="theme-title panel-title">Orvanta</span>
        <div className="header-actions">
          <button
            type="button"
            className={`header-button settings-button${menuOpen ? ' is-open' : ''}`}
            data-testid="settings-button"
            title="Settings"
            aria-expanded={menuOpen}
            onClick={() => (menuOpen ? closeMenu() : setMenuOpen(true))}
          >
            <GearIcon />
          </button>
          <button
            type="button"
            className="header-button minimize-button"
            data-testid="minimize-button"
            title="Minimize"
            onClick={() => minimizeWindow().catch(() => {})}
          >
            ─
          </button>
          <button
            type="button"
            className="header-button close-button"
            data-testid="close-button"
            title="Close"
            onClick={() => closeWindow().catch(() => {})}
          >
            ✕
          </button>
        </div>
      </header>
      {menuOpen && (
        <SettingsMenu
          settings={props}
          openSections={openSections}
          onToggleSection={(name) => setOpenSections((open) => ({ ...open, [name]: !open[name] }))}
          onClose={closeMenu}
          launchAtLogin={launchAtLogin}
          onToggleLaunchAtLogin={() => void toggleLaunchAtLogin()}
          version={version}
          recording={recording}
          onStartRecording={startRecording}
          onCommitRecording={(binding, accelerator) => void commitRecording(binding, accelerator)}
          refusal={refusal}
          onStopRecording={stopRecording}
          onResetDefaults={() => void resetDefaults()}
        />
      )}
    </div>
  );
}
