// The terminal's output: one line per entry, kept scrolled to the end.
import { useEffect, useRef } from 'react';
import { renderFolderIcon } from '../../folderIcons';
import type { TerminalLine } from './terminalModel';

export interface TerminalOutputProps {
  lines: readonly TerminalLine[];
  running: boolean;
  icon: string;
}

export function TerminalOutput({ lines, running, icon }: TerminalOutputProps) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const el = ref.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [lines, running]);

  return (
    <div ref={ref} className="term-output" data-testid="terminal-output">
      {lines.map((line, i) => (
        <div key={i} className={`term-line term-line--${line.type}`} data-testid="terminal-line" data-line-type={line.type}>
          {line.type === 'cwd' ? (
            <>
              {renderFolderIcon(icon)} {line.text}
            </>
          ) : (
            line.text
          )}
        </div>
      ))}
      {running && (
        <div className="term-line term-line--running" data-testid="terminal-running">
          running…
        </div>
      )}
    </div>
  );
}
