// One foldable section of the settings menu.
import type { ReactNode } from 'react';

export interface MenuSectionProps {
  title: string;
  open: boolean;
  onToggle: () => void;
  /** Extra class, e.g. for the separated Screen Capture section. */
  className?: string;
  children: ReactNode;
}

export function MenuSection({ title, open, onToggle, className, children }: MenuSectionProps) {
  return (
    <section className={`menu-section${className ? ` ${className}` : ''}`} data-menu-section={title}>
      <button type="button" className="menu-section__header" aria-expanded={open} onClick={onToggle}>
        <span className="menu-section__title">{title}</span>
        <span className="menu-section__fold">{open ? '▲' : '▼'}</span>
      </button>
      {open && <div className="menu-section__body">{children}</div>}
    </section>
  );
}
