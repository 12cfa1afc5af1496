// The to-do list's rules as pure functions over the stored list. Every change
// answers a new list; records are never changed in place.
import type { TaskItem } from '../../data/appData';

/** Open tasks in stored order, then done tasks in stored order. */
export function displayOrder(tasks: readonly TaskItem[]): TaskItem[] {
  return [...tasks.filter((t) => !t.done), ...tasks.filter((t) => t.done)];
}

export const openCount = (tasks: readonly TaskItem[]) => tasks.filter((t) => !t.done).length;

/** The list with a new open task at its end, or null for a blank text. */
export function addTask(tasks: readonly TaskItem[], text: string, id: string): TaskItem[] | null {
  const trimmed = text.trim();
  if (trimmed === '') return null;
  return [...tasks, { id, text: trimmed, done: false }];
}

export const toggleTask = (tasks: readonly TaskItem[], id: string): TaskItem[] =>
  tasks.map((t) => (t.id === id ? { ...t, done: !t.done } : t));

export const deleteTask = (tasks: readonly TaskItem[], id: string): TaskItem[] => tasks.filter((t) => t.id !== id);

/** An edit's text trimmed becomes the task's text; an empty one deletes the task. */
export function commitEdit(tasks: readonly TaskItem[], id: string, text: string): TaskItem[] {
  const trimmed = text.trim();
  if (trimmed === '') return deleteTask(tasks, id);
  return tasks.map((t) => (t.id === id ? { ...t, text: trimmed } : t));
}

/**
 * A row dropped on another: the dragged task takes the target's place in the
 * stored list (after it when the target lies further down, before it when it
 * lies further up). Null when nothing moves.
 */
export function dropTask(tasks: readonly TaskItem[], draggedId: string, targetId: string): TaskItem[] | null {
  if (draggedId === targetId) return null;
  const from = tasks.findIndex((t) => t.id === draggedId);
  const to = tasks.findIndex((t) => t.id === targetId);
  if (from < 0 || to < 0) return null;
  const next = tasks.slice();
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved);
  return next;
}
