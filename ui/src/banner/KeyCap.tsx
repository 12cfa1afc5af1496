// A key shown as a small key cap.
import type { ReactNode } from 'react';

export function KeyCap({ children }: { children: ReactNode }) {
  return (
    <span
      data-part="key-cap"
      style={{
        display: 'inline-block',
        padding: '1px 6px',
        margin: '0 2px',
        background: '#1e293b',
        border: '1px solid #334155',
        borderRadius: 4,
        color: '#93c5fd',
        fontSize: 11,
        fontFamily: 'ui-monospace, Consolas, monospace',
      }}
    >
      {children}
    </span>
  );
}
