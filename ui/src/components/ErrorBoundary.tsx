// Contains a drawing failure of its children: shows the message and a retry.
import { Component, type ErrorInfo, type ReactNode } from 'react';

interface Props {
  children: ReactNode;
}
interface State {
  message: string | null;
}

export class ErrorBoundary extends Component<Props, State> {
  state: State = { message: null };

  static getDerivedStateFromError(error: unknown): State {
    return { message: error instanceof Error ? error.message : String(error) };
  }

  componentDidCatch(_error: unknown, _info: ErrorInfo) {
    // The fallback is the whole report; nothing is logged here.
  }

  render() {
    if (this.state.message === null) return this.props.children;
    return (
      <div
        style={{
          display: 'flex',
          flexDirection: 'column',
          gap: 4,
          padding: 8,
          fontSize: 11,
          color: 'rgb(248,113,113)',
        }}
      >
        <b>Render error:</b>
        <span style={{ color: 'var(--th-text-muted)', wordBreak: 'break-all' }}>{this.state.message}</span>
        <button
          type="button"
          onClick={() => this.setState({ message: null })}
          style={{
            alignSelf: 'flex-start',
            background: 'none',
            border: 'none',
            padding: 0,
            cursor: 'pointer',
            fontSize: 11,
            color: 'var(--th-accent)',
          }}
        >
          retry
        </button>
      </div>
    );
  }
}
