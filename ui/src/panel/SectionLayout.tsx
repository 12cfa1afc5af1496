// The sections area: the visible sections stacked by their weights, with
// draggable dividers between them.
import { Fragment, useEffect, useRef, useState, type ReactNode, type MouseEvent as ReactMouseEvent } from 'react';
import { ErrorBoundary } from '../components/ErrorBoundary';
import { dividersShown, dragWeights, sectionPercents, sectionWeights, type SectionVisibility } from './sectionLayout';

export interface SectionLayoutProps {
  visible: SectionVisibility;
  /** The stored `sectionHeights`. */
  sectionHeights: unknown;
  onSectionHeightsChange: (heights: number[]) => void;
  /** Tasks, Pouchels, Scratchpad and Terminal, in that order. */
  sections: readonly [ReactNode, ReactNode, ReactNode, ReactNode];
}

const SECTION_NAMES = ['tasks', 'pouchels', 'scratchpad', 'terminal'] as const;

interface Drag {
  index: number;
  startY: number;
  start: number[];
}

export function SectionLayout({ visible, sectionHeights, onSectionHeightsChange, sections }: SectionLayoutProps) {
  const area = useRef<HTMLDivElement>(null);
  const [drag, setDrag] = useState<Drag | null>(null);
  const onChange = useRef(onSectionHeightsChange);
  onChange.current = onSectionHeightsChange;

  useEffect(() => {
    if (!drag) return;
    const move = (e: MouseEvent) => {
      const height = area.current?.getBoundingClientRect().height ?? 0;
      if (!(height > 0)) return;
      onChange.current(dragWeights(drag.start, drag.index, e.clientY - drag.startY, height));
    };
    const up = () => setDrag(null);
    window.addEventListener('mousemove', move);
    window.addEventListener('mouseup', up);
    return () => {
      window.removeEventListener('mousemove', move);
      window.removeEventListener('mouseup', up);
    };
  }, [drag]);

  const weights = sectionWeights(sectionHeights);
  const percents = sectionPercents(weights, visible);
  const dividers = dividersShown(visible);

  if (!visible.some(Boolean)) {
    return (
      <div className="sections-area sections-area--empty" ref={area}>
        <span className="sections-empty">All panels hidden — open settings to re-enable</span>
      </div>
    );
  }

  const startDrag = (index: number) => (e: ReactMouseEvent) => {
    e.preventDefault();
    setDrag({ index, startY: e.clientY, start: [...weights] });
  };

  return (
    <div className={`sections-area${drag ? ' is-dragging' : ''}`} ref={area}>
      {SECTION_NAMES.map((name, i) => (
        <Fragment key={name}>
          {i > 0 && dividers[i - 1] && (
            <div
              className="drag-handle"
              data-divider={i - 1}
              role="separator"
              aria-orientation="horizontal"
              onMouseDown={startDrag(i - 1)}
            />
          )}
          {visible[i] && (
            <div className="section-slot" data-section={name} style={{ flexBasis: `${percents[i]}%` }}>
              <ErrorBoundary>{sections[i]}</ErrorBoundary>
            </div>
          )}
        </Fragment>
      ))}
    </div>
  );
}
