// The editor's status line: "Copied to clipboard!" or "Failed" for a moment.
export type EditorStatus = 'idle' | 'copied' | 'error';

export function StatusLine({ status, menuBarHeight }: { status: EditorStatus; menuBarHeight: number }) {
  if (status === 'idle') return null;
  const copied = status === 'copied';
  return (
    <div
      role="status"
      style={{
        position: 'fixed',
        top: menuBarHeight + 88,
        left: '50%',
        transform: 'translateX(-50%)',
        padding: '6px 14px',
        borderRadius: 6,
        background: copied ? '#16a34a' : '#dc2626',
        color: '#fff',
        fontWeight: 700,
        fontSize: 13,
        fontFamily: 'system-ui, sans-serif',
        zIndex: 40,
        pointerEvents: 'none',
      }}
    >
      {copied ? 'Copied to clipboard!' : 'Failed'}
    </div>
  );
}
