// The terminal's state: its tabs, the command line, the one command that may
// run at a time, and the start probe. Answers go to the tab that sent the
// command, whichever tab is current by then.
import { useCallback, useEffect, useRef, useState } from 'react';
import { closeTab, currentTab } from '../shared/tabList';
import { nextTabName } from '../shared/tabNames';
import {
  START_FOLDER,
  appendLines,
  clearedLines,
  START_PROBE,
  TAB_WORD,
  cwdLine,
  errorText,
  historyDown,
  historyUp,
  inputLine,
  isClearCommand,
  newTerminalTab,
  pushHistory,
  resultLines,
  updateTab,
  type ShellCommandResult,
  type TerminalTab,
} from './terminalModel';

export type RunShell = (command: string, cwd: string) => Promise<ShellCommandResult>;

export function useTerminal(runShell: RunShell) {
  const [initial] = useState(() => newTerminalTab(TAB_WORD, START_FOLDER));
  const [tabs, setTabsState] = useState<TerminalTab[]>(() => [initial]);
  const [currentId, setCurrentIdState] = useState(initial.id);
  const [input, setInput] = useState('');
  const [running, setRunningState] = useState(false);

  // The newest values, for key handlers and answers that arrive later.
  const tabsRef = useRef(tabs);
  const currentIdRef = useRef(currentId);
  const runningRef = useRef(false);
  const setTabs = useCallback((change: (tabs: TerminalTab[]) => TerminalTab[]) => {
    tabsRef.current = change(tabsRef.current);
    setTabsState(tabsRef.current);
  }, []);
  const setCurrentId = (id: string) => {
    currentIdRef.current = id;
    setCurrentIdState(id);
  };
  const setRunning = (on: boolean) => {
    runningRef.current = on;
    setRunningState(on);
  };
  const current = currentTab(tabs, currentId);
  const newestCurrent = () => currentTab(tabsRef.current, currentIdRef.current);

  // The start probe: the first tab takes the folder in the shell's own form.
  useEffect(() => {
    runShell(START_PROBE, START_FOLDER).then(
      (answer) => setTabs((ts) => updateTab(ts, initial.id, (t) => clearedLines({ ...t, cwd: answer.cwd }))),
      () => {
        // The first tab stays in the start folder.
      },
    );
  }, [initial.id, runShell, setTabs]);

  const submit = () => {
    const command = input.trim();
    const tab = newestCurrent();
    if (command === '' || runningRef.current || !tab) return;
    const sentCwd = tab.cwd;
    setInput('');
    setRunning(true);
    setTabs((ts) =>
      updateTab(ts, tab.id, (t) =>
        appendLines({ ...t, history: pushHistory(t.history, command), historyIdx: -1 }, [inputLine(sentCwd, command)]),
      ),
    );
    if (isClearCommand(command)) {
      setTabs((ts) => updateTab(ts, tab.id, clearedLines));
      setRunning(false);
      return;
    }
    runShell(command, sentCwd).then(
      (answer) => {
        setTabs((ts) => updateTab(ts, tab.id, (t) => appendLines({ ...t, cwd: answer.cwd }, resultLines(answer, sentCwd))));
        setRunning(false);
      },
      (error) => {
        setTabs((ts) => updateTab(ts, tab.id, (t) => appendLines(t, [{ type: 'error', text: errorText(error) }])));
        setRunning(false);
      },
    );
  };

  const walkHistory = (direction: 'up' | 'down') => {
    const tab = newestCurrent();
    if (!tab) return;
    const step = direction === 'up' ? historyUp(tab.history, tab.historyIdx) : historyDown(tab.history, tab.historyIdx);
    setTabs((ts) => updateTab(ts, tab.id, (t) => ({ ...t, historyIdx: step.idx })));
    setInput(step.text);
  };

  const select = (id: string) => {
    setCurrentId(id);
    setInput('');
  };

  const addTab = () => {
    const from = newestCurrent();
    const cwd = from?.cwd ?? START_FOLDER;
    const tab = newTerminalTab(nextTabName(tabsRef.current.map((t) => t.name), TAB_WORD), cwd);
    setTabs((ts) => [...ts, tab]);
    select(tab.id);
  };

  const close = (id: string) => {
    const shown = newestCurrent();
    const closed = closeTab(tabsRef.current, id, shown?.id ?? '');
    if (!closed) return;
    setTabs(() => closed.tabs);
    if (closed.select !== null) setCurrentId(closed.select);
  };

  const closeCurrent = () => {
    const tab = newestCurrent();
    if (tab) close(tab.id);
  };

  const reorder = (next: TerminalTab[]) => setTabs(() => next);

  /** The current tab moves to a picked folder (not checked with the shell). */
  const changeFolder = (folder: string) => {
    const tab = newestCurrent();
    if (!tab) return;
    setTabs((ts) => updateTab(ts, tab.id, (t) => appendLines({ ...t, cwd: folder }, [cwdLine(folder)])));
  };

  const clearOutput = () => {
    const tab = newestCurrent();
    if (!tab) return;
    setTabs((ts) => updateTab(ts, tab.id, clearedLines));
  };

  return {
    tabs,
    current,
    input,
    setInput,
    running,
    submit,
    walkHistory,
    select,
    addTab,
    close,
    closeCurrent,
    reorder,
    changeFolder,
    clearOutput,
  };
}
