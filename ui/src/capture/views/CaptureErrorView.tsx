// The error screen: the failure's own text, the permission steps when it is
// about Accessibility, and a way out.
import type { CSSProperties } from 'react';
import { isAccessibilityText } from '../captureMachine';
import { darkPage } from './darkPage';

export interface CaptureErrorViewProps {
  errorText: string;
  onClose: () => void;
  onOpenAccessibilitySettings: () => void;
}

const button: CSSProperties = {
  border: 'none',
  borderRadius: 6,
  padding: '7px 16px',
  fontSize: 12.5,
  fontWeight: 600,
  cursor: 'pointer',
};

function AccessibilitySteps() {
  return (
    <ol style={{ fontSize: 11.5, color: '#94a3b8', lineHeight: 1.6, textAlign: 'left', maxWidth: 440, margin: 0, paddingLeft: 20 }}>
      <li>
        A system dialog may have appeared — click <b>Open System Settings</b>.
      </li>
      <li>
        In <b>Privacy &amp; Security → Accessibility</b>, find <b>Orvanta</b> and turn it <b>on</b>. If it isn't listed,
        click <b>+</b> and add it.
      </li>
      <li>Return here and start the scroll capture again.</li>
    </ol>
  );
}

export function CaptureErrorView({ errorText, onClose, onOpenAccessibilitySettings }: CaptureErrorViewProps) {
  const accessibility = isAccessibilityText(errorText);
  return (
    <div data-view="capture-error" role="alert" style={{ ...darkPage('#fca5a5'), gap: 16 }}>
      <div style={{ fontSize: 15, fontWeight: 600 }}>Capture error</div>
      <div style={{ fontSize: 12, color: '#9ca3af', maxWidth: 440, lineHeight: 1.5, overflowWrap: 'anywhere' }}>{errorText}</div>
      {accessibility && <AccessibilitySteps />}
      {accessibility && (
        <button type="button" onClick={onOpenAccessibilitySettings} style={{ ...button, background: '#1f2937', color: '#e5e7eb' }}>
          Open Accessibility Settings
        </button>
      )}
      <button type="button" onClick={onClose} style={{ ...button, background: '#3b82f6', color: '#ffffff' }}>
        Close
      </button>
    </div>
  );
}
