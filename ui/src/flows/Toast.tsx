// One line of news at the bottom centre of the window; the pointer passes
// through it. An error is shown as one, whole.
import type { ToastMessage } from './useToast';
import './flows.css';

export function Toast({ message }: { message: ToastMessage | null }) {
  if (message === null) return null;
  const error = message.kind === 'error';
  return (
    <div className={`toast${error ? ' toast--error' : ''}`} role={error ? 'alert' : 'status'} title={message.text}>
      {message.text}
    </div>
  );
}
