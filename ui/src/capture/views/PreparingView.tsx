// Shown while the native side captures: a dimmed screen with a pulsing dot.
// A click anywhere cancels.
import './captureViews.css';

export function PreparingView({ onCancel }: { onCancel: () => void }) {
  return (
    <div
      data-view="capture-preparing"
      title="Click to cancel"
      onClick={onCancel}
      style={{
        position: 'fixed',
        inset: 0,
        background: 'rgba(0, 0, 0, 0.65)',
        cursor: 'crosshair',
        display: 'flex',
        flexDirection: 'column',
        alignItems: 'center',
        justifyContent: 'center',
        gap: 12,
        userSelect: 'none',
      }}
    >
      <div
        style={{
          width: 6,
          height: 6,
          borderRadius: '50%',
          background: 'rgba(255,255,255,0.4)',
          animation: 'pulse 0.6s ease-in-out infinite alternate',
        }}
      />
      <div style={{ fontSize: 11, color: 'rgba(255,255,255,0.45)' }}>Press Esc or click to cancel</div>
    </div>
  );
}
