// The scroll banner window's view: one line saying the capture is scrolling,
// which key stops it early and that Esc cancels it. The native side scrolls
// by itself on every system, so the line says so everywhere.
import { defaultStopLabel } from '../capture/stopKey';
import { isMacUserAgent } from '../panel/platform';
import { KeyCap } from './KeyCap';

/** The stop key from the page's query ("stop"), or the platform's default when it is absent or empty. */
export function bannerStopLabel(search: string, mac: boolean): string {
  const stop = new URLSearchParams(search).get('stop');
  return stop ? stop : defaultStopLabel(mac);
}

const muted = (margin: string) => ({ color: '#64748b', margin });

export function ScrollBanner({ search = window.location.search }: { search?: string }) {
  const stopLabel = bannerStopLabel(search, isMacUserAgent());
  return (
    <div
      data-view="scroll-banner"
      data-drag-region=""
      style={{
        position: 'fixed',
        inset: 0,
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        padding: '0 14px',
        boxSizing: 'border-box',
        background: 'linear-gradient(180deg, #0f172a 0%, #0b1220 100%)',
        color: '#e5e7eb',
        fontFamily: 'system-ui, -apple-system, sans-serif',
        fontSize: 12.5,
        fontWeight: 600,
        letterSpacing: 0.2,
        border: '1.5px solid #3b82f6',
        borderRadius: 6,
        userSelect: 'none',
        whiteSpace: 'nowrap',
        overflow: 'hidden',
      }}
    >
      <span style={{ color: '#3b82f6', marginRight: 8 }}>●</span>
      <span>AUTO-SCROLLING</span>
      <span style={{ color: '#475569', margin: '0 10px' }}>•</span>
      <span>Stops at the bottom automatically. Press</span> <KeyCap>{stopLabel}</KeyCap>
      <span style={muted('0 6px')}>to stop early</span>
      <span style={{ color: '#475569', margin: '0 4px' }}>or</span>
      <KeyCap>Esc</KeyCap>
      <span style={muted('0 0 0 6px')}>to cancel</span>
    </div>
  );
}
