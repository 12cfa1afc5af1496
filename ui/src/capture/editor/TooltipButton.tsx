// A button that shows its title in a small box centred 5 px below it while
// the mouse is over it.
import { useState, type CSSProperties, type ReactNode } from 'react';

const tipStyle: CSSProperties = {
  position: 'absolute',
  top: 'calc(100% + 5px)',
  left: '50%',
  transform: 'translateX(-50%)',
  background: '#111',
  color: '#e5e7eb',
  border: '1px solid #444',
  borderRadius: 4,
  padding: '3px 6px',
  fontSize: 11,
  fontWeight: 400,
  fontStyle: 'normal',
  textDecoration: 'none',
  lineHeight: 1.2,
  whiteSpace: 'nowrap',
  zIndex: 10000,
  pointerEvents: 'none',
};

/** The hover box alone, for controls other than buttons. */
export function Tooltip({ title, children, style }: { title: string; children: ReactNode; style?: CSSProperties }) {
  const [hover, setHover] = useState(false);
  return (
    <span
      style={{ position: 'relative', display: 'inline-flex', ...style }}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
    >
      {children}
      {hover && (
        <span role="tooltip" style={tipStyle}>
          {title}
        </span>
      )}
    </span>
  );
}

export interface TooltipButtonProps {
  title: string;
  onClick?: () => void;
  style?: CSSProperties;
  disabled?: boolean;
  children?: ReactNode;
}

export function TooltipButton({ title, onClick, style, disabled = false, children }: TooltipButtonProps) {
  const [hover, setHover] = useState(false);
  return (
    <button
      type="button"
      aria-label={title}
      disabled={disabled}
      onClick={onClick}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      style={{ position: 'relative', ...style }}
    >
      {children}
      {hover && (
        <span role="tooltip" style={tipStyle}>
          {title}
        </span>
      )}
    </button>
  );
}
