// The editor's status line: "Copied to clipboard!" for a moment, or "Failed"
// with the reason under it, for as long as it takes to read.
export type EditorStatus = 'idle' | 'copied' | 'error';

export function StatusLine({
  status,
  detail = '',
  menuBarHeight,
}: {
  status: EditorStatus;
  /** Why it failed; empty when there is nothing more to say. */
  detail?: string;
  menuBarHeight: number;
}) {
  if (status === 'idle') return null;
  const copied = status === 'copied';
  return (
    <div
      role={copied ? 'status' : 'alert'}
      style={{
        position: 'fixed',
        top: menuBarHeight + 88,
        left: '50%',
        transform: 'translateX(-50%)',
        maxWidth: 'min(480px, 90vw)',
        width: 'max-content',
        boxSizing: 'border-box',
        padding: '6px 14px',
        borderRadius: 6,
        background: copied ? '#16a34a' : '#dc2626',
        color: '#fff',
        fontWeight: 700,
        fontSize: 13,
        fontFamily: 'system-ui, sans-serif',
        textAlign: 'center',
        zIndex: 40,
        pointerEvents: 'none',
      }}
    >
      {copied ? 'Copied to clipboard!' : 'Failed'}
      {!copied && detail !== '' && (
        <div data-part="status-detail" style={{ marginTop: 2, fontWeight: 400, fontSize: 12, overflowWrap: 'anywhere' }}>
          {detail}
        </div>
      )}
    </div>
  );
}
