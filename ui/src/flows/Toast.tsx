// One line of news at the bottom centre of the window; the pointer passes through it.
import './flows.css';

export function Toast({ text }: { text: string | null }) {
  if (text === null) return null;
  return (
    <div className="toast" role="status" title={text}>
      {text}
    </div>
  );
}
