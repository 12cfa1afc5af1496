// The status strip's state: one message at a time for 2 s; a new message
// replaces the shown one and restarts the wait.
import { useCallback, useEffect, useRef, useState } from 'react';

export const STATUS_STRIP_MS = 2000;

export function useStatusStrip() {
  const [message, setMessage] = useState<{ text: string; serial: number } | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const serial = useRef(0);

  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );

  const show = useCallback((text: string) => {
    if (timer.current !== null) clearTimeout(timer.current);
    serial.current += 1;
    setMessage({ text, serial: serial.current });
    timer.current = setTimeout(() => {
      timer.current = null;
      setMessage(null);
    }, STATUS_STRIP_MS);
  }, []);

  return { message, show };
}
