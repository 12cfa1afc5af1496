// The scroll banner window's view: one line saying the capture is scrolling,
// which key stops it early and that Esc cancels it. The native side scrolls
// by itself on every system, so the line says so everywhere.
import { useRef } from 'react';
import { defaultStopLabel } from '../capture/stopKey';
import { isMacUserAgent } from '../panel/platform';
import { KeyCap } from './KeyCap';
import { useFittedFontSize } from './useFittedFontSize';

const FONT_SIZE = 12.5;
/** The smallest size the line shrinks to before its end is cut off. */
const MIN_FONT_SIZE = 8;

/** The stop key from the page's query ("stop"), or the platform's default when it is absent or empty. */
export function bannerStopLabel(search: string, mac: boolean): string {
  const stop = new URLSearchParams(search).get('stop');
  return stop ? stop : defaultStopLabel(mac);
}

const muted = (margin: string) => ({ color: '#64748b', margin });

// Gaps in em: 8, 10, 6 and 4 px at the banner's own size, shrinking with the line.
const px = (n: number) => `${n / FONT_SIZE}em`;

export function ScrollBanner({ search = window.location.search }: { search?: string }) {
  const stopLabel = bannerStopLabel(search, isMacUserAgent());
  const root = useRef<HTMLDivElement | null>(null);
  const line = useRef<HTMLSpanElement | null>(null);
  useFittedFontSize(root, line, FONT_SIZE, MIN_FONT_SIZE);
  return (
    <div
      ref={root}
      data-view="scroll-banner"
      data-drag-region=""
      style={{
        position: 'fixed',
        inset: 0,
        display: 'flex',
        alignItems: 'center',
        // The start stays in view when the line is cut off.
        justifyContent: 'safe center',
        padding: '0 14px',
        boxSizing: 'border-box',
        background: 'linear-gradient(180deg, #0f172a 0%, #0b1220 100%)',
        color: '#e5e7eb',
        fontFamily: 'system-ui, -apple-system, sans-serif',
        fontSize: FONT_SIZE,
        fontWeight: 600,
        letterSpacing: 0.2,
        border: '1.5px solid #3b82f6',
        borderRadius: 6,
        userSelect: 'none',
        whiteSpace: 'nowrap',
        overflow: 'hidden',
      }}
    >
      <span ref={line} style={{ display: 'inline-block', flexShrink: 0 }}>
        <span style={{ color: '#3b82f6', marginRight: px(8) }}>●</span>
        <span>AUTO-SCROLLING</span>
        <span style={{ color: '#475569', margin: `0 ${px(10)}` }}>•</span>
        <span>Stops at the bottom automatically. Press</span> <KeyCap>{stopLabel}</KeyCap>
        <span style={muted(`0 ${px(6)}`)}>to stop early</span>
        <span style={{ color: '#475569', margin: `0 ${px(4)}` }}>or</span>
        <KeyCap>Esc</KeyCap>
        <span style={muted(`0 0 0 ${px(6)}`)}>to cancel</span>
      </span>
    </div>
  );
}
