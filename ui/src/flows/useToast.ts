// The toast line's state. Every message starts its own clearing timer, and a
// timer clears whatever the toast shows when it fires. An error stays at
// least as long as it takes to read.
import { useCallback, useEffect, useRef, useState } from 'react';
import { shownMs, type MessageKind } from './messageTiming';

export interface ToastMessage {
  text: string;
  kind: MessageKind;
}

export function useToast() {
  const [message, setMessage] = useState<ToastMessage | null>(null);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  useEffect(() => {
    const pending = timers.current;
    return () => {
      pending.forEach(clearTimeout);
      pending.clear();
    };
  }, []);

  const show = useCallback((text: string, ms: number, kind: MessageKind = 'success') => {
    setMessage({ text, kind });
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      setMessage(null);
    }, shownMs(text, ms, kind));
    timers.current.add(timer);
  }, []);

  return { message, show };
}

/** How long each toast stays. */
export const TOAST_MS = {
  captureFailed: 4000,
  copiedNoPouchel: 2500,
  saved: 2500,
  saveFailed: 3000,
} as const;
