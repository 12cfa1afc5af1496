// The tabbed notes section.
import type { NoteTab, Pouchel } from '../data/appData';

export type NoteFormat = 'txt' | 'json' | 'md';

export interface ScratchpadSectionProps {
  tabs: NoteTab[];
  activeTabId: string;
  activePouchel: Pouchel | null;
  onTabsChange: (tabs: NoteTab[]) => void;
  onActiveTabChange: (id: string) => void;
  onSaveToPouchel: (format: NoteFormat) => void;
}

export function ScratchpadSection(_props: ScratchpadSectionProps) {
  return <div className="section scratchpad-section" />;
}
