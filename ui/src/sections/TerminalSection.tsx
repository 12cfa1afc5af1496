// The terminal section: tabs of command history and output, each with its own
// working folder; every command runs once in a fresh shell on the native side.
import { useEffect, useRef, useState, type MouseEvent } from 'react';
import { renderFolderIcon } from '../folderIcons';
import { invoke } from '../native/core';
import { pickFolder } from '../native/commands';
import { useTheme } from '../theme/ThemeContext';
import { isCloseTabKey, isNewTabKey } from './shared/keys';
import { accentPlaceholderStyle, greenPlaceholderStyle } from './shared/placeholders';
import { TabStrip } from './shared/TabStrip';
import { sectionColorVars } from './shared/themeColors';
import { popoverPlace, TerminalIconPopover, type PopoverPlace } from './terminal/TerminalIconPopover';
import { TerminalOutput } from './terminal/TerminalOutput';
import { dirLabel, type ShellCommandResult } from './terminal/terminalModel';
import { useTerminal } from './terminal/useTerminal';
import './shared/sections.css';
import './terminal/terminal.css';

export interface TerminalSectionProps {
  terminalIcon?: string;
  onChangeTerminalIcon: (icon: string) => void;
}

const WORKING_FOLDER_TITLE = 'Select working directory';

const runShell = (command: string, cwd: string) => invoke<ShellCommandResult>('run_shell_command', { command, cwd });

export function TerminalSection({ terminalIcon, onChangeTerminalIcon }: TerminalSectionProps) {
  const icon = terminalIcon ?? '📁';
  const { theme } = useTheme();
  const term = useTerminal(runShell);
  const { current, running } = term;
  const [popover, setPopover] = useState<PopoverPlace | null>(null);
  const rootRef = useRef<HTMLDivElement>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  const outputHost = useRef<HTMLDivElement>(null);
  const folderButtonRef = useRef<HTMLButtonElement>(null);
  const cwdLabelRef = useRef<HTMLSpanElement>(null);

  // When a command ends, the command line takes the focus back unless the
  // user has moved it elsewhere meanwhile.
  const wasRunning = useRef(false);
  useEffect(() => {
    if (wasRunning.current && !running) {
      const active = document.activeElement;
      if (!active || active === document.body || rootRef.current?.contains(active)) inputRef.current?.focus();
    }
    wasRunning.current = running;
  }, [running]);

  const togglePopover = (e: MouseEvent<HTMLElement>) => {
    e.preventDefault();
    if (popover) {
      setPopover(null);
      return;
    }
    const rect = e.currentTarget.getBoundingClientRect();
    setPopover(popoverPlace(rect, document.documentElement.clientWidth || window.innerWidth, window.innerHeight));
  };

  const chooseFolder = async () => {
    const folder = await pickFolder(WORKING_FOLDER_TITLE);
    if (folder !== null) term.changeFolder(folder);
  };

  const tools = (
    <>
      <button
        ref={folderButtonRef}
        type="button"
        className="ov-btn ov-tool term-folder-btn"
        data-testid="terminal-folder-button"
        title="Set working directory · Right-click to change icon"
        onClick={() => void chooseFolder()}
        onContextMenu={togglePopover}
      >
        {renderFolderIcon(icon)}
      </button>
      <span
        ref={cwdLabelRef}
        className="term-cwd-label"
        data-testid="terminal-cwd-label"
        title="Right-click to change folder icon"
        onContextMenu={togglePopover}
      >
        {current ? dirLabel(current.cwd) : ''}
      </span>
      <button
        type="button"
        className="ov-btn ov-tool term-clear-btn"
        data-testid="terminal-clear"
        title="Clear"
        onClick={term.clearOutput}
      >
        ✕
      </button>
    </>
  );

  return (
    <div
      ref={rootRef}
      className="section terminal-section ov-section"
      data-testid="terminal-section"
      style={sectionColorVars(theme)}
      onClick={(e) => {
        if (outputHost.current?.contains(e.target as Node)) return;
        inputRef.current?.focus();
      }}
    >
      <TabStrip
        className="term-tabstrip"
        tabs={term.tabs}
        currentId={current?.id}
        testIdPrefix="terminal"
        onSelect={term.select}
        onClose={term.close}
        onReorder={term.reorder}
        onAdd={term.addTab}
        addTitle="New terminal tab (Ctrl+Shift+T)"
        placeholderStyle={(at) =>
          at === 'before' ? accentPlaceholderStyle(theme.accent) : greenPlaceholderStyle(theme.accent)
        }
        tools={tools}
      />
      <div ref={outputHost} className="term-output-host">
        <TerminalOutput lines={current?.lines ?? []} dropped={current?.dropped ?? 0} running={running} icon={icon} />
      </div>
      <label className="term-command">
        <span className="term-command__prompt" aria-hidden="true">
          &gt;
        </span>
        <input
          ref={inputRef}
          className="ov-field term-command__input"
          data-testid="terminal-input"
          placeholder="command..."
          autoComplete="off"
          autoCorrect="off"
          autoCapitalize="off"
          spellCheck={false}
          disabled={running}
          value={term.input}
          onChange={(e) => term.setInput(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              term.submit();
            } else if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
              e.preventDefault();
              term.walkHistory(e.key === 'ArrowUp' ? 'up' : 'down');
            } else if (isNewTabKey(e)) {
              e.preventDefault();
              term.addTab();
            } else if (isCloseTabKey(e)) {
              e.preventDefault();
              term.closeCurrent();
            }
          }}
        />
      </label>
      {popover && (
        <TerminalIconPopover
          place={popover}
          value={icon}
          anchorRefs={[folderButtonRef, cwdLabelRef]}
          onChoose={onChangeTerminalIcon}
          onClose={() => setPopover(null)}
        />
      )}
    </div>
  );
}
