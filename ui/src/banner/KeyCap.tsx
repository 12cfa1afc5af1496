// A key shown as a small key cap.
import type { ReactNode } from 'react';

export function KeyCap({ children }: { children: ReactNode }) {
  return (
    <span
      data-part="key-cap"
      style={{
        display: 'inline-block',
        // 1 by 6 px padding and 2 px margins at 11 px.
        padding: '0.09em 0.545em',
        margin: '0 0.18em',
        background: '#1e293b',
        border: '1px solid #334155',
        borderRadius: 4,
        color: '#93c5fd',
        // 11 px at the banner's own size, smaller with it.
        fontSize: '0.88em',
        fontFamily: 'ui-monospace, Consolas, monospace',
      }}
    >
      {children}
    </span>
  );
}
