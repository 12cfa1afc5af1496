// One task row: drag hint, tick box, text (or its edit box) and delete button.
import { useEffect, useRef, type DragEvent } from 'react';
import type { TaskItem } from '../../data/appData';

export interface TaskRowProps {
  task: TaskItem;
  isDropTarget: boolean;
  editText: string | null;
  onToggle: () => void;
  onDelete: () => void;
  onStartEdit: () => void;
  onEditText: (text: string) => void;
  onCommitEdit: () => void;
  onCancelEdit: () => void;
  onDragStart: (e: DragEvent<HTMLDivElement>) => void;
  onDragOver: (e: DragEvent<HTMLDivElement>) => void;
  onDragLeave: (e: DragEvent<HTMLDivElement>) => void;
  onDrop: (e: DragEvent<HTMLDivElement>) => void;
  onDragEnd: () => void;
}

export function TaskRow(props: TaskRowProps) {
  const { task, editText } = props;
  const editing = editText !== null;
  const inputRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (editing) inputRef.current?.focus();
  }, [editing]);

  const classes = ['task-row'];
  if (task.done) classes.push('is-done');
  if (props.isDropTarget) classes.push('is-drop-target');

  return (
    <div
      className={classes.join(' ')}
      data-testid="task-row"
      data-task-id={task.id}
      data-done={task.done ? 'true' : 'false'}
      draggable={!editing}
      onDragStart={props.onDragStart}
      onDragOver={props.onDragOver}
      onDragLeave={props.onDragLeave}
      onDrop={props.onDrop}
      onDragEnd={props.onDragEnd}
    >
      <span className="task-row__handle" aria-hidden="true">
        ⠿
      </span>
      <button
        type="button"
        className={`task-check${task.done ? ' is-checked' : ''}`}
        data-testid="task-checkbox"
        role="checkbox"
        aria-checked={task.done}
        aria-label={task.done ? 'Mark as not done' : 'Mark as done'}
        onClick={props.onToggle}
      >
        {task.done ? '✓' : ''}
      </button>
      {editing ? (
        <input
          ref={inputRef}
          className="ov-field task-row__edit"
          data-testid="task-edit-input"
          value={editText}
          onChange={(e) => props.onEditText(e.target.value)}
          onBlur={props.onCommitEdit}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              props.onCommitEdit();
            } else if (e.key === 'Escape') {
              e.preventDefault();
              props.onCancelEdit();
            }
          }}
        />
      ) : (
        <span className="task-row__text" data-testid="task-text" onDoubleClick={props.onStartEdit}>
          {task.text}
        </span>
      )}
      <button
        type="button"
        className="ov-btn task-row__delete"
        data-testid="task-delete"
        aria-label="Delete task"
        title="Delete"
        onClick={props.onDelete}
      >
        ✕
      </button>
    </div>
  );
}
