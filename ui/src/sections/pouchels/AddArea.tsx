// The add area under the list: the "+ Add pouchel" button, the menu of the
// three add choices that replaces it, or the row that names a new folder.
import { useEffect, useRef, useState, type RefObject } from 'react';
import { folderNameProblem } from './pouchelList';

export type AddMode = 'button' | 'menu' | 'create';

export interface AddAreaProps {
  mode: AddMode;
  buttonRef: RefObject<HTMLButtonElement | null>;
  /** System files are dragged over the add button. */
  fileDragOver: boolean;
  onOpenMenu: () => void;
  onLink: () => void;
  onStartCreate: () => void;
  onCancel: () => void;
  /** Resolves when the attempt is over; the row then closes. */
  onCreate: (name: string) => Promise<'done' | 'keep'>;
  onCloseCreate: () => void;
}

export function AddArea(props: AddAreaProps) {
  const [name, setName] = useState('');
  const [problem, setProblem] = useState<string | null>(null);
  const inputRef = useRef<HTMLInputElement>(null);
  const busy = useRef(false);

  useEffect(() => {
    if (props.mode === 'create') inputRef.current?.focus();
    else setName('');
    setProblem(null);
  }, [props.mode]);

  const create = async () => {
    if (busy.current || name.trim() === '') return;
    const why = folderNameProblem(name.trim());
    setProblem(why);
    if (why !== null) return;
    busy.current = true;
    try {
      const outcome = await props.onCreate(name);
      if (outcome === 'done') setName('');
    } finally {
      busy.current = false;
    }
  };

  if (props.mode === 'menu') {
    return (
      <div className="pouchels-add pouchels-add--menu" data-testid="pouchel-add-menu">
        <button type="button" className="pouchels-add__choice" data-testid="pouchel-link-button" onClick={props.onLink}>
          📂 Link existing folder
        </button>
        <button
          type="button"
          className="pouchels-add__choice"
          data-testid="pouchel-create-button"
          onClick={props.onStartCreate}
        >
          ✦ Create new folder
        </button>
        <button
          type="button"
          className="pouchels-add__choice pouchels-add__cancel"
          data-testid="pouchel-add-cancel"
          onClick={props.onCancel}
        >
          Cancel
        </button>
      </div>
    );
  }

  if (props.mode === 'create') {
    return (
      <div className="pouchels-add pouchels-add--create" data-testid="pouchel-create-row">
        <span className="pouchels-add__spark" aria-hidden="true">
          ✦
        </span>
        <input
          ref={inputRef}
          className="ov-field pouchels-add__name"
          data-testid="pouchel-new-folder-input"
          placeholder="Folder name..."
          value={name}
          aria-invalid={problem !== null}
          title={problem ?? undefined}
          onChange={(e) => {
            setName(e.target.value);
            setProblem(null);
          }}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              void create();
            } else if (e.key === 'Escape') {
              e.preventDefault();
              setName('');
              props.onCloseCreate();
            }
          }}
        />
        <button
          type="button"
          className="ov-btn pouchels-add__go"
          data-testid="pouchel-new-folder-submit"
          title="Create"
          onClick={() => void create()}
        >
          ↵
        </button>
        {problem !== null && (
          <div className="pouchels-add__problem" role="alert" data-testid="pouchel-new-folder-problem">
            {problem}
          </div>
        )}
      </div>
    );
  }

  return (
    <button
      ref={props.buttonRef}
      type="button"
      className={`pouchels-add pouchels-add__button${props.fileDragOver ? ' is-file-over' : ''}`}
      data-testid="pouchel-add-button"
      onClick={props.onOpenMenu}
    >
      + Add pouchel
    </button>
  );
}
