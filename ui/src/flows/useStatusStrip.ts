// The status strip's state: one message at a time, 2 s for a confirmation and
// an error as long as it takes to read; a new message replaces the shown one
// and restarts the wait.
import { useCallback, useEffect, useRef, useState } from 'react';
import { shownMs, type MessageKind } from './messageTiming';

export const STATUS_STRIP_MS = 2000;

export interface StatusMessage {
  text: string;
  kind: MessageKind;
  serial: number;
}

export function useStatusStrip() {
  const [message, setMessage] = useState<StatusMessage | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const serial = useRef(0);

  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );

  const show = useCallback((text: string, kind: MessageKind = 'success') => {
    if (timer.current !== null) clearTimeout(timer.current);
    serial.current += 1;
    setMessage({ text, kind, serial: serial.current });
    timer.current = setTimeout(() => {
      timer.current = null;
      setMessage(null);
    }, shownMs(text, STATUS_STRIP_MS, kind));
  }, []);

  return { message, show };
}
