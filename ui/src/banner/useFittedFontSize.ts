// Shrinks a one-line text until it fits its box: the banner window has a fixed
// width, and the line is wider than it in many system fonts. Below the
// smallest size the rest is cut off at the end.
import { useLayoutEffect, type RefObject } from 'react';

/** The font size at which a line `naturalWidth` wide at `base` fits `available`. */
export function fittedFontSize(base: number, min: number, naturalWidth: number, available: number): number {
  if (naturalWidth <= 0 || available <= 0 || naturalWidth <= available) return base;
  return Math.max(min, Math.floor(((base * available) / naturalWidth) * 10) / 10);
}

export function useFittedFontSize(box: RefObject<HTMLElement | null>, line: RefObject<HTMLElement | null>, base: number, min: number) {
  useLayoutEffect(() => {
    const fit = () => {
      const outer = box.current;
      const inner = line.current;
      if (!outer || !inner) return;
      outer.style.fontSize = `${base}px`;
      const style = getComputedStyle(outer);
      const available = outer.clientWidth - parseFloat(style.paddingLeft || '0') - parseFloat(style.paddingRight || '0');
      outer.style.fontSize = `${fittedFontSize(base, min, inner.scrollWidth, available)}px`;
    };
    fit();
    window.addEventListener('resize', fit);
    // Web fonts that arrive later change the width.
    void document.fonts?.ready.then(fit);
    return () => window.removeEventListener('resize', fit);
  }, [box, line, base, min]);
}
