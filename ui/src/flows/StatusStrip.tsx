// A short line under the header: a confirmation, or an error shown as one
// (in the danger colour, whole, as long as it takes to read). Each new
// message flashes.
import type { StatusMessage } from './useStatusStrip';
import './flows.css';

export function StatusStrip({ message }: { message: StatusMessage | null }) {
  if (message === null) return null;
  const error = message.kind === 'error';
  return (
    <div
      key={message.serial}
      className={`status-strip${error ? ' status-strip--error' : ''}`}
      role={error ? 'alert' : 'status'}
    >
      {message.text}
    </div>
  );
}
