// Closes a popover or menu on a mouse press outside the given elements.
import { useEffect, useRef, type RefObject } from 'react';

export function useOutsidePress(
  active: boolean,
  insideRefs: readonly RefObject<HTMLElement | null>[],
  onOutside: () => void,
) {
  const latest = useRef({ insideRefs, onOutside });
  latest.current = { insideRefs, onOutside };
  useEffect(() => {
    if (!active) return;
    const onDown = (e: MouseEvent) => {
      const target = e.target as Node | null;
      const inside = latest.current.insideRefs.some((ref) => ref.current && target && ref.current.contains(target));
      if (!inside) latest.current.onOutside();
    };
    document.addEventListener('mousedown', onDown, true);
    return () => document.removeEventListener('mousedown', onDown, true);
  }, [active]);
}
