// The editor's one window key listener while it is shown.
import { useEffect, useRef, type RefObject } from 'react';
import { dispatchEditorKey, type KeyActions } from './keyboard';

export interface EditorKeyState {
  saveDialogOpen: boolean;
  textEditOpen: boolean;
  hasSelection: boolean;
}

export function useEditorKeys(
  keyState: EditorKeyState,
  actions: KeyActions,
  fieldRef: RefObject<HTMLTextAreaElement | null>,
): void {
  const latest = useRef({ keyState, actions });
  useEffect(() => {
    latest.current = { keyState, actions };
  });

  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      const { keyState: k, actions: a } = latest.current;
      const fromTextField = fieldRef.current !== null && e.target === fieldRef.current;
      if (dispatchEditorKey(e, { ...k, fromTextField }, a)) e.preventDefault();
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [fieldRef]);
}
