// The tabbed notes section: plain-text notes in tabs, find and replace, and
// saving the note into the active pouchel. The tabs belong to the panel;
// every change is reported as a whole new list.
import { useEffect, useMemo, useRef, useState } from 'react';
import type { NoteTab, Pouchel } from '../data/appData';
import { useTheme } from '../theme/ThemeContext';
import { buildPattern, countMatches, replaceAll } from './scratchpad/findReplace';
import { FindReplaceBar } from './scratchpad/FindReplaceBar';
import { closeTab, currentTab, isInvalidJson, newNoteTab, renameTab, setTabContent } from './scratchpad/noteTabs';
import { SaveBar, type NoteFormat } from './scratchpad/SaveBar';
import { isCloseTabKey, isFindToggleKey, isNewTabKey } from './shared/keys';
import { greenPlaceholderStyle } from './shared/placeholders';
import { TabStrip } from './shared/TabStrip';
import { sectionColorVars } from './shared/themeColors';
import './shared/sections.css';
import './scratchpad/scratchpad.css';

export type { NoteFormat } from './scratchpad/SaveBar';

export interface ScratchpadSectionProps {
  tabs: NoteTab[];
  activeTabId: string;
  activePouchel: Pouchel | null;
  onTabsChange: (tabs: NoteTab[]) => void;
  onActiveTabChange: (id: string) => void;
  onSaveToPouchel: (format: NoteFormat) => void;
}

/** The find box takes the focus this long after the bar opens. */
const FIND_FOCUS_DELAY_MS = 50;

export function ScratchpadSection(props: ScratchpadSectionProps) {
  const { tabs, activeTabId, activePouchel } = props;
  const { theme } = useTheme();
  const current = currentTab(tabs, activeTabId);
  const text = current?.content ?? '';

  const [findOpen, setFindOpen] = useState(false);
  const [find, setFind] = useState('');
  const [replace, setReplace] = useState('');
  const [regex, setRegex] = useState(false);
  const [format, setFormat] = useState<NoteFormat>('txt');

  const rootRef = useRef<HTMLDivElement>(null);
  const areaRef = useRef<HTMLTextAreaElement>(null);
  const findRef = useRef<HTMLInputElement>(null);
  const engaged = useRef(false);

  const { pattern, error } = useMemo(() => buildPattern(find, regex), [find, regex]);
  const count = useMemo(() => countMatches(text, pattern), [text, pattern]);

  // The newest values for the page-wide key listener.
  const latest = useRef({ props, current, findOpen });
  latest.current = { props, current, findOpen };

  const select = (id: string) => {
    if (id !== latest.current.props.activeTabId) latest.current.props.onActiveTabChange(id);
  };

  // A new tab is ready for typing: its text area takes the focus once it is
  // shown (so keys no longer go to "+", where a space would add another tab).
  const focusNewTab = useRef<string | null>(null);
  const addTab = () => {
    const { tabs: list, onTabsChange, onActiveTabChange } = latest.current.props;
    const tab = newNoteTab(list, Date.now());
    focusNewTab.current = tab.id;
    onTabsChange([...list, tab]);
    onActiveTabChange(tab.id);
  };
  useEffect(() => {
    if (current && focusNewTab.current === current.id) {
      focusNewTab.current = null;
      areaRef.current?.focus();
    }
  }, [current?.id]);

  const close = (id: string) => {
    const { tabs: list, activeTabId: selected, onTabsChange, onActiveTabChange } = latest.current.props;
    const closed = closeTab(list, id, selected);
    if (!closed) return;
    onTabsChange(closed.tabs);
    if (closed.select !== null) onActiveTabChange(closed.select);
  };

  const closeFind = () => {
    setFindOpen(false);
    areaRef.current?.focus();
  };

  const doReplaceAll = () => {
    const cur = latest.current.current;
    if (!cur) return;
    const next = replaceAll(cur.content, buildPattern(find, regex).pattern, replace);
    if (next === null) return;
    props.onTabsChange(setTabContent(tabs, cur.id, next));
  };

  // The find box takes the focus shortly after the bar opens.
  useEffect(() => {
    if (!findOpen) return;
    const timer = setTimeout(() => findRef.current?.focus(), FIND_FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, [findOpen]);

  // Page shortcuts: Ctrl+H anywhere; the tab keys and Escape only while the
  // section has the focus or was pressed last, or while the find bar is open.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (isFindToggleKey(e)) {
        e.preventDefault();
        e.stopPropagation();
        setFindOpen((open) => !open);
        return;
      }
      const root = rootRef.current;
      const focusInside = !!root && root.contains(document.activeElement);
      const barOpen = latest.current.findOpen;
      if (!focusInside && !engaged.current && !barOpen) return;
      if (isCloseTabKey(e)) {
        e.preventDefault();
        const cur = latest.current.current;
        if (cur) close(cur.id);
      } else if (isNewTabKey(e)) {
        e.preventDefault();
        addTab();
      } else if (e.key === 'Escape' && barOpen) {
        closeFind();
      }
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, []); // The handlers read only the newest values.

  return (
    <div
      ref={rootRef}
      className="section scratchpad-section ov-section"
      data-testid="scratchpad-section"
      tabIndex={-1}
      style={sectionColorVars(theme)}
      onPointerDownCapture={() => {
        engaged.current = true;
      }}
      onBlur={(e) => {
        const to = e.relatedTarget as Node | null;
        if (!to || !e.currentTarget.contains(to)) engaged.current = false;
      }}
    >
      <TabStrip
        tabs={tabs}
        currentId={current?.id}
        testIdPrefix="note"
        onSelect={select}
        onClose={close}
        onReorder={(next) => latest.current.props.onTabsChange(next)}
        onAdd={addTab}
        addTitle="New tab"
        onRename={(id, name) => {
          const next = renameTab(latest.current.props.tabs, id, name);
          if (next) latest.current.props.onTabsChange(next);
        }}
        placeholderStyle={() => greenPlaceholderStyle(theme.accent)}
        tools={
          <button
            type="button"
            className={`ov-btn ov-tool find-toggle${findOpen ? ' is-on' : ''}`}
            data-testid="find-toggle"
            title="Find & Replace (Ctrl+H)"
            aria-pressed={findOpen}
            onClick={() => setFindOpen((open) => !open)}
          >
            ⌕
          </button>
        }
      />
      {findOpen && (
        <FindReplaceBar
          findRef={findRef}
          find={find}
          replace={replace}
          regex={regex}
          error={error}
          count={count}
          onFind={setFind}
          onReplace={setReplace}
          onToggleRegex={() => setRegex((on) => !on)}
          onReplaceAll={doReplaceAll}
          onClose={closeFind}
        />
      )}
      <textarea
        ref={areaRef}
        className="note-area"
        data-testid="note-textarea"
        placeholder="Notes, prompts, API keys, thoughts..."
        value={text}
        onChange={(e) => {
          if (current) props.onTabsChange(setTabContent(tabs, current.id, e.target.value));
        }}
      />
      {format === 'json' && isInvalidJson(text) && (
        <div className="note-json-warning" data-testid="note-json-warning">
          <span aria-hidden="true">⚠</span> Invalid JSON syntax — file will save as-is
        </div>
      )}
      <SaveBar
        format={format}
        onFormat={setFormat}
        activePouchel={activePouchel}
        hasText={text.trim() !== ''}
        onSave={() => props.onSaveToPouchel(format)}
      />
    </div>
  );
}
