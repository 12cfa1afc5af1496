// The dark full-window page of the scrolling and error screens.
import type { CSSProperties } from 'react';

export function darkPage(color: string): CSSProperties {
  return {
    position: 'fixed',
    inset: 0,
    background: '#0d0d0d',
    color,
    display: 'flex',
    flexDirection: 'column',
    alignItems: 'center',
    justifyContent: 'center',
    textAlign: 'center',
    fontFamily: 'system-ui, sans-serif',
    padding: 24,
    boxSizing: 'border-box',
  };
}
