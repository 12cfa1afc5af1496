// A short confirmation line under the header. Each new message flashes.
import './flows.css';

export function StatusStrip({ message }: { message: { text: string; serial: number } | null }) {
  if (message === null) return null;
  return (
    <div key={message.serial} className="status-strip" role="status">
      {message.text}
    </div>
  );
}
