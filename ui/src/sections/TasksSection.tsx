// The to-do list section.
import type { TaskItem } from '../data/appData';

export interface TasksSectionProps {
  tasks: TaskItem[];
  onChange: (tasks: TaskItem[]) => void;
}

export function TasksSection(_props: TasksSectionProps) {
  return <div className="section tasks-section" />;
}
