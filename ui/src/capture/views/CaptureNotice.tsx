// A short line over the editor that stays while the image is open: what the
// user should know about it (a scroll capture with parts missing).
export function CaptureNotice({ text, menuBarHeight }: { text: string; menuBarHeight: number }) {
  return (
    <div
      role="note"
      data-part="capture-notice"
      style={{
        position: 'fixed',
        top: menuBarHeight + 56,
        left: '50%',
        transform: 'translateX(-50%)',
        padding: '5px 12px',
        borderRadius: 6,
        background: '#b45309',
        color: '#fff',
        fontSize: 13,
        fontWeight: 600,
        fontFamily: 'system-ui, sans-serif',
        zIndex: 39,
        pointerEvents: 'none',
      }}
    >
      {text}
    </div>
  );
}
