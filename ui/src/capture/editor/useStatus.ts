// The status shown in the status line; a report goes back to "idle" 2 s later.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { EditorStatus } from './StatusLine';

export const STATUS_SHOWN_MS = 2000;

export function useStatus(onStatusChange?: (status: EditorStatus) => void) {
  const [status, setStatus] = useState<EditorStatus>('idle');
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const listener = useRef(onStatusChange);
  useEffect(() => {
    listener.current = onStatusChange;
  }, [onStatusChange]);

  const show = useCallback((next: EditorStatus) => {
    setStatus(next);
    listener.current?.(next);
  }, []);

  const report = useCallback(
    (next: 'copied' | 'error') => {
      if (timer.current) clearTimeout(timer.current);
      show(next);
      timer.current = setTimeout(() => {
        timer.current = null;
        show('idle');
      }, STATUS_SHOWN_MS);
    },
    [show],
  );

  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);

  return { status, report };
}
