// Shown while a scroll capture runs (the native side hides the window then).
// The native side scrolls by itself on every system, so the text says so.
import { darkPage } from './darkPage';

export function ScrollingView({ stopLabel }: { stopLabel: string }) {
  return (
    <div data-view="capture-scrolling" style={{ ...darkPage('#e5e7eb'), gap: 10 }}>
      <div style={{ fontSize: 15, fontWeight: 600 }}>Auto-scrolling…</div>
      <div style={{ fontSize: 12, color: '#9ca3af', maxWidth: 420, lineHeight: 1.5 }}>
        The app is scrolling your content automatically and will stop when it reaches the bottom. Press{' '}
        <b>{stopLabel}</b> to stop early, or <b>Esc</b> to cancel.
      </div>
    </div>
  );
}
