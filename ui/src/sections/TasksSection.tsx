// The to-do list section: add, tick, edit, delete and reorder one-line tasks.
// The list belongs to the panel; every change is reported as a whole new list.
import { useRef, useState, type DragEvent } from 'react';
import { randomId, type TaskItem } from '../data/appData';
import { useTheme } from '../theme/ThemeContext';
import { sectionColorVars } from './shared/themeColors';
import { TaskRow } from './tasks/TaskRow';
import { addTask, commitEdit, deleteTask, displayOrder, dropTask, openCount, toggleTask } from './tasks/taskList';
import './shared/sections.css';
import './tasks/tasks.css';

export interface TasksSectionProps {
  tasks: TaskItem[];
  onChange: (tasks: TaskItem[]) => void;
}

interface Edit {
  id: string;
  text: string;
}

const DRAG_TYPE = 'application/x-orvanta-task';

export function TasksSection({ tasks, onChange }: TasksSectionProps) {
  const { theme } = useTheme();
  const [newText, setNewText] = useState('');
  const [edit, setEditState] = useState<Edit | null>(null);
  const [draggedId, setDraggedId] = useState<string | null>(null);
  const [dropRowId, setDropRowId] = useState<string | null>(null);
  // The edit in progress, read by handlers that may run after it ended (a
  // blur that follows Enter or Escape must not commit a second time).
  const editRef = useRef<Edit | null>(null);
  const setEdit = (next: Edit | null) => {
    editRef.current = next;
    setEditState(next);
  };

  const submitNew = () => {
    const next = addTask(tasks, newText, randomId());
    if (!next) return;
    onChange(next);
    setNewText('');
  };

  const commit = (id: string) => {
    const current = editRef.current;
    if (!current || current.id !== id) return;
    setEdit(null);
    onChange(commitEdit(tasks, id, current.text));
  };

  const endDrag = () => {
    setDraggedId(null);
    setDropRowId(null);
  };

  const rowDragHandlers = (task: TaskItem) => ({
    onDragStart: (e: DragEvent<HTMLDivElement>) => {
      setDraggedId(task.id);
      try {
        e.dataTransfer.effectAllowed = 'move';
        e.dataTransfer.setData(DRAG_TYPE, task.id);
      } catch {
        // Some engines refuse custom types; the drag works without them.
      }
    },
    onDragOver: (e: DragEvent<HTMLDivElement>) => {
      e.preventDefault();
      if (dropRowId !== task.id) setDropRowId(task.id);
    },
    onDragLeave: (e: DragEvent<HTMLDivElement>) => {
      const into = e.relatedTarget as Node | null;
      if (into && e.currentTarget.contains(into)) return;
      setDropRowId((cur) => (cur === task.id ? null : cur));
    },
    onDrop: (e: DragEvent<HTMLDivElement>) => {
      e.preventDefault();
      if (draggedId !== null && draggedId !== task.id) {
        const next = dropTask(tasks, draggedId, task.id);
        if (next) onChange(next);
      }
      endDrag();
    },
    onDragEnd: endDrag,
  });

  const rows = displayOrder(tasks);

  return (
    <div className="section tasks-section ov-section" data-testid="tasks-section" style={sectionColorVars(theme)}>
      <div className="ov-section__header">
        <span className="section-label">Tasks</span>
        <span className="ov-section__meta tasks-left" data-testid="tasks-left">
          {openCount(tasks)} left
        </span>
      </div>
      <div className="ov-scroll tasks-list" data-testid="tasks-list">
        {rows.length === 0 ? (
          <div className="ov-empty tasks-empty">No tasks yet</div>
        ) : (
          rows.map((task) => (
            <TaskRow
              key={task.id}
              task={task}
              isDropTarget={dropRowId === task.id}
              editText={edit && edit.id === task.id ? edit.text : null}
              onToggle={() => onChange(toggleTask(tasks, task.id))}
              onDelete={() => onChange(deleteTask(tasks, task.id))}
              onStartEdit={() => setEdit({ id: task.id, text: task.text })}
              onEditText={(text) => setEdit({ id: task.id, text })}
              onCommitEdit={() => commit(task.id)}
              onCancelEdit={() => setEdit(null)}
              {...rowDragHandlers(task)}
            />
          ))
        )}
      </div>
      <label className="tasks-add">
        <span className="tasks-add__plus" aria-hidden="true">
          +
        </span>
        <input
          className="ov-field tasks-add__input"
          data-testid="task-add-input"
          placeholder="Add task..."
          value={newText}
          onChange={(e) => setNewText(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              submitNew();
            } else if (e.key === 'Escape') {
              e.preventDefault();
              setNewText('');
            }
          }}
        />
      </label>
    </div>
  );
}
