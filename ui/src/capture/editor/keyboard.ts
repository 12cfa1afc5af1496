// The editor's key handling: which command a key press runs, if any.
import { KEY_COMMANDS, type CommandScope, type EditorActions, type KeyInput } from './commands';

export interface KeyContext extends CommandScope {
  /** The save dialog takes every key while it is open. */
  readonly saveDialogOpen: boolean;
  readonly textEditOpen: boolean;
  /** The key comes from the text field, which handles its own keys. */
  readonly fromTextField: boolean;
}

export interface KeyActions extends EditorActions {
  cancelTextEdit(): void;
}

/** Runs the command of a key press; true when one ran (its default action is then suppressed). */
export function dispatchEditorKey(e: KeyInput, ctx: KeyContext, actions: KeyActions): boolean {
  if (ctx.saveDialogOpen) return false;
  if (ctx.textEditOpen) {
    if (ctx.fromTextField || e.key !== 'Escape') return false;
    actions.cancelTextEdit();
    return true;
  }
  const command = KEY_COMMANDS.find((c) => c.keyTest(e, ctx));
  if (!command) return false;
  command.perform(actions);
  return true;
}
