// The linked folders section.
import type { Pouchel } from '../data/appData';

export interface PouchelsSectionProps {
  pouchels: Pouchel[];
  activePouchelId: string | null;
  onPouchelsChange: (pouchels: Pouchel[]) => void;
  onActiveChange: (id: string | null) => void;
  folderIcon?: string;
}

export function PouchelsSection(_props: PouchelsSectionProps) {
  return <div className="section pouchels-section" />;
}
