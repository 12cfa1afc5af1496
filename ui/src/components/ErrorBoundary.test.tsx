import { describe, expect, it } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/react';
import { ErrorBoundary } from './ErrorBoundary';

let failures = 0;
function Flaky() {
  if (failures > 0) {
    failures -= 1;
    throw new Error(`broken ${failures}`);
  }
  return <span>fine</span>;
}

describe('ErrorBoundary', () => {
  it('shows the message and draws the children again on retry', () => {
    failures = 4; // React renders twice per attempt in development
    const onError = console.error;
    console.error = () => {};
    render(
      <div>
        <span>outside</span>
        <ErrorBoundary>
          <Flaky />
        </ErrorBoundary>
      </div>,
    );
    expect(screen.getByText('Render error:')).toBeTruthy();
    expect(screen.getByText('outside')).toBeTruthy();
    // The label is red; the message itself is in the muted text colour.
    expect(screen.getByText(/^broken \d/).style.color).toBe('var(--th-text-muted)');
    failures = 0;
    fireEvent.click(screen.getByText('retry'));
    expect(screen.getByText('fine')).toBeTruthy();
    console.error = onError;
  });
});
