// The status shown in the status line; a report goes back to "idle" 2 s later,
// a failure with a reason not before that reason can be read.
import { useCallback, useEffect, useRef, useState } from 'react';
import { shownMs } from '../../flows/messageTiming';
import type { EditorStatus } from './StatusLine';

export const STATUS_SHOWN_MS = 2000;

export function useStatus(onStatusChange?: (status: EditorStatus) => void) {
  const [status, setStatus] = useState<EditorStatus>('idle');
  const [detail, setDetail] = useState('');
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const listener = useRef(onStatusChange);
  useEffect(() => {
    listener.current = onStatusChange;
  }, [onStatusChange]);

  const show = useCallback((next: EditorStatus, why = '') => {
    setStatus(next);
    setDetail(why);
    listener.current?.(next);
  }, []);

  const report = useCallback(
    (next: 'copied' | 'error', why = '') => {
      if (timer.current) clearTimeout(timer.current);
      show(next, why);
      const ms = next === 'error' && why !== '' ? shownMs(why, STATUS_SHOWN_MS, 'error') : STATUS_SHOWN_MS;
      timer.current = setTimeout(() => {
        timer.current = null;
        show('idle');
      }, ms);
    },
    [show],
  );

  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);

  return { status, detail, report };
}
