// The terminal's tabs, lines and command history as plain data and pure
// functions. Every command runs in a fresh shell in the tab's folder; the
// folder a tab is in is what the last answer reported.

export type LineType = 'cwd' | 'input' | 'output' | 'error';

export interface TerminalLine {
  type: LineType;
  text: string;
}

export interface TerminalTab {
  id: string;
  name: string;
  cwd: string;
  /** Oldest first; at most LINE_LIMIT lines and TEXT_LIMIT characters. */
  lines: TerminalLine[];
  /** How many older lines were dropped to stay within the bounds. */
  dropped: number;
  /** Newest first, at most HISTORY_LIMIT. */
  history: string[];
  /** Position while walking the history with the arrow keys; -1 when not walking. */
  historyIdx: number;
}

/** What run_shell_command answers. */
export interface ShellCommandResult {
  stdout: string;
  stderr: string;
  cwd: string;
}

/** The folder the first tab starts in: the user's home folder, which the
 *  shell runner expands from "~"; the start probe answers it as a path. */
export const START_FOLDER = '~';
export const START_PROBE = 'echo init';
export const HISTORY_LIMIT = 50;
export const TAB_WORD = 'Terminal';

export const cwdLine = (cwd: string): TerminalLine => ({ type: 'cwd', text: cwd });

export function terminalTabId(now: number = Date.now(), random: number = Math.random()): string {
  return `term-${now}-${random}`;
}

export function newTerminalTab(name: string, cwd: string, id: string = terminalTabId()): TerminalTab {
  return { id, name, cwd, lines: [cwdLine(cwd)], dropped: 0, history: [], historyIdx: -1 };
}

/** What a tab keeps of its output: a command may print far more (the native
 *  runner already keeps only the last 1 MiB of each output). */
export const LINE_LIMIT = 5000;
export const TEXT_LIMIT = 1 << 20;

/**
 * The tab with `added` after its lines, within the bounds: the oldest lines
 * go first (counted in `dropped`); a single line longer than the whole bound
 * keeps its end.
 */
export function appendLines(tab: TerminalTab, added: readonly TerminalLine[]): TerminalTab {
  let dropped = tab.dropped;
  const tail = added.length > LINE_LIMIT ? added.slice(added.length - LINE_LIMIT) : added;
  dropped += added.length - tail.length;
  let lines = [...tab.lines, ...tail];
  if (lines.length > LINE_LIMIT) {
    dropped += lines.length - LINE_LIMIT;
    lines = lines.slice(lines.length - LINE_LIMIT);
  }
  let size = 0;
  for (const line of lines) size += line.text.length;
  let start = 0;
  while (size > TEXT_LIMIT && start < lines.length - 1) {
    size -= lines[start].text.length;
    start += 1;
  }
  if (start > 0) {
    dropped += start;
    lines = lines.slice(start);
  }
  if (size > TEXT_LIMIT) {
    const last = lines[lines.length - 1];
    lines = [{ ...last, text: last.text.slice(last.text.length - TEXT_LIMIT) }];
  }
  return { ...tab, lines, dropped };
}

/** The tab's output back to one folder line. */
export const clearedLines = (tab: TerminalTab): TerminalTab => ({ ...tab, lines: [cwdLine(tab.cwd)], dropped: 0 });

/** The command in front; repeats are kept; the oldest drop out past the limit. */
export const pushHistory = (history: readonly string[], command: string): string[] =>
  [command, ...history].slice(0, HISTORY_LIMIT);

export interface HistoryStep {
  idx: number;
  text: string;
}

/** One step back in time (towards older commands); stays at the oldest. */
export function historyUp(history: readonly string[], idx: number): HistoryStep {
  const next = Math.min(idx + 1, history.length - 1);
  return { idx: next, text: history[next] ?? '' };
}

/** One step forward; past the newest the command line is empty. */
export function historyDown(history: readonly string[], idx: number): HistoryStep {
  const next = Math.max(idx - 1, -1);
  return { idx: next, text: next >= 0 ? (history[next] ?? '') : '' };
}

/** "clear" and "cls", in any case, are handled here without a shell. */
export const isClearCommand = (command: string) => {
  const word = command.toLowerCase();
  return word === 'clear' || word === 'cls';
};

export const inputLine = (cwd: string, command: string): TerminalLine => ({ type: 'input', text: `${cwd}> ${command}` });

const isBlank = (text: string) => text.trim() === '';

/**
 * The lines an answer adds: every line of the standard output (blank ones
 * included) when it is not blank, the non-blank lines of the error output,
 * and the new folder when the command moved.
 */
export function resultLines(result: ShellCommandResult, sentCwd: string): TerminalLine[] {
  const lines: TerminalLine[] = [];
  if (!isBlank(result.stdout)) {
    for (const text of result.stdout.split('\n')) lines.push({ type: 'output', text });
  }
  if (!isBlank(result.stderr)) {
    for (const text of result.stderr.split('\n')) if (!isBlank(text)) lines.push({ type: 'error', text });
  }
  if (result.cwd !== sentCwd) lines.push(cwdLine(result.cwd));
  return lines;
}

/** The failure of a call as one line of text. */
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : JSON.stringify(error) ?? String(error);
}

const LABEL_MAX = 28;
const LABEL_TAIL = 25;

/** The folder whole when it is short, else "..." and its end. */
export function dirLabel(cwd: string): string {
  const chars = Array.from(cwd);
  return chars.length <= LABEL_MAX ? cwd : '...' + chars.slice(-LABEL_TAIL).join('');
}

/** Applies a change to one tab of the list, found by id (none: no change). */
export function updateTab(
  tabs: readonly TerminalTab[],
  id: string,
  change: (tab: TerminalTab) => TerminalTab,
): TerminalTab[] {
  let hit = false;
  const next = tabs.map((t) => {
    if (t.id !== id) return t;
    hit = true;
    return change(t);
  });
  return hit ? next : (tabs as TerminalTab[]);
}
