// The terminal's output: one line per entry, kept scrolled to the end. Lines
// are drawn in fixed chunks of CHUNK_LINES (by their place in the whole
// output, so appending redraws only the last chunk and dropping old lines
// only the first), and chunks out of view are skipped by the engine
// (content-visibility), so a long output neither freezes the page nor grows
// its work with every new command.
import { memo, useEffect, useRef } from 'react';
import { renderFolderIcon } from '../../folderIcons';
import type { TerminalLine } from './terminalModel';

export const CHUNK_LINES = 200;

export interface TerminalOutputProps {
  lines: readonly TerminalLine[];
  /** Older lines no longer kept. */
  dropped: number;
  running: boolean;
  icon: string;
}

interface ChunkProps {
  lines: readonly TerminalLine[];
  icon: string;
}

const sameChunk = (a: ChunkProps, b: ChunkProps) =>
  a.icon === b.icon && a.lines.length === b.lines.length && a.lines.every((line, i) => line === b.lines[i]);

const OutputChunk = memo(function OutputChunk({ lines, icon }: ChunkProps) {
  return (
    <div className="term-chunk">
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
    </div>
  );
}, sameChunk);

/** The lines split at whole multiples of CHUNK_LINES of the whole output. */
export function outputChunks(lines: readonly TerminalLine[], dropped: number): { index: number; lines: TerminalLine[] }[] {
  const chunks: { index: number; lines: TerminalLine[] }[] = [];
  let at = 0;
  while (at < lines.length) {
    const index = Math.floor((dropped + at) / CHUNK_LINES);
    const end = Math.min(lines.length, (index + 1) * CHUNK_LINES - dropped);
    chunks.push({ index, lines: lines.slice(at, end) });
    at = end;
  }
  return chunks;
}

/**
 * Keeps the output scrolled to its end: whenever the lines change, and again
 * whenever its content or its own box changes size for as long as the user
 * has not scrolled up. (Chunks not yet drawn count at their estimated height
 * and grow when they come into view, so one scroll stops short.) The user
 * scrolls away by moving up while the content keeps its height; back at the
 * end, it follows again.
 */
function useFollowEnd(deps: readonly unknown[]) {
  const box = useRef<HTMLDivElement>(null);
  const content = useRef<HTMLDivElement>(null);
  const follow = useRef(true);
  const seen = useRef({ top: 0, height: 0 });

  const toEnd = () => {
    const el = box.current;
    if (!el) return;
    el.scrollTop = el.scrollHeight;
    seen.current = { top: el.scrollTop, height: el.scrollHeight };
  };

  useEffect(() => {
    follow.current = true;
    toEnd();
  }, deps);

  useEffect(() => {
    const el = box.current;
    if (!el) return;
    const onScroll = () => {
      const atEnd = el.scrollTop + el.clientHeight >= el.scrollHeight - 2;
      if (atEnd) follow.current = true;
      else if (el.scrollHeight === seen.current.height && el.scrollTop < seen.current.top) follow.current = false;
      seen.current = { top: el.scrollTop, height: el.scrollHeight };
    };
    el.addEventListener('scroll', onScroll, { passive: true });
    const resized =
      typeof ResizeObserver === 'undefined'
        ? null
        : new ResizeObserver(() => {
            if (follow.current) toEnd();
          });
    resized?.observe(el);
    if (content.current) resized?.observe(content.current);
    return () => {
      el.removeEventListener('scroll', onScroll);
      resized?.disconnect();
    };
  }, []);

  return { box, content };
}

export function TerminalOutput({ lines, dropped, running, icon }: TerminalOutputProps) {
  const { box, content } = useFollowEnd([lines, running]);

  return (
    <div ref={box} className="term-output" data-testid="terminal-output">
      <div ref={content} className="term-output__content">
        {dropped > 0 && (
          <div className="term-line term-line--dropped" data-testid="terminal-dropped">
            … {dropped} earlier {dropped === 1 ? 'line' : 'lines'} not kept
          </div>
        )}
        {outputChunks(lines, dropped).map((chunk) => (
          <OutputChunk key={chunk.index} lines={chunk.lines} icon={icon} />
        ))}
        {running && (
          <div className="term-line term-line--running" data-testid="terminal-running">
            running…
          </div>
        )}
      </div>
    </div>
  );
}
