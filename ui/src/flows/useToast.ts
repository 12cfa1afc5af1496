// The toast line's state. Every message starts its own clearing timer, and a
// timer clears whatever the toast shows when it fires.
import { useCallback, useEffect, useRef, useState } from 'react';

export function useToast() {
  const [text, setText] = useState<string | null>(null);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  useEffect(() => {
    const pending = timers.current;
    return () => {
      pending.forEach(clearTimeout);
      pending.clear();
    };
  }, []);

  const show = useCallback((message: string, ms: number) => {
    setText(message);
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      setText(null);
    }, ms);
    timers.current.add(timer);
  }, []);

  return { text, show };
}

/** How long each toast stays. */
export const TOAST_MS = {
  captureFailed: 4000,
  copiedNoPouchel: 2500,
  saved: 2500,
  saveFailed: 3000,
} as const;
