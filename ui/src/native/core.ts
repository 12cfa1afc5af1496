// The bridge to the native side: command calls over the app scheme and the
// event hook the native side calls into. See docs/ipc.md for the contract.

const IPC_BASE = 'orvanta://ipc/';

export type InvokeArgs = Record<string, unknown> | Uint8Array;

/** Calls a native or plugin command; resolves with its JSON answer (or an
 *  ArrayBuffer for byte answers) and rejects with its error text. */
export async function invoke<T = unknown>(command: string, args: InvokeArgs = {}): Promise<T> {
  const bytes = args instanceof Uint8Array;
  const response = await fetch(IPC_BASE + encodeURIComponent(command), {
    method: 'POST',
    body: bytes ? (args as Uint8Array<ArrayBuffer>) : JSON.stringify(args),
    headers: { 'Content-Type': bytes ? 'application/octet-stream' : 'application/json' },
  });
  const kind = response.headers.get('X-Orvanta-Kind');
  if (!response.ok) {
    throw await response.json();
  }
  if (kind === 'bytes') {
    return (await response.arrayBuffer()) as T;
  }
  return (await response.json()) as T;
}

export interface NativeEvent<T> {
  event: string;
  id: number;
  payload: T;
}

type Handler = (event: NativeEvent<unknown>) => void;

interface Hook {
  dispatch(event: string, payload: unknown): void;
}

// Handlers by a page-side key. A handler is in place before its subscription
// reaches the native side, so an event sent the moment the native side has it
// (before the page has its answer) is not lost.
const handlers = new Map<number, { event: string; id: number; handler: Handler }>();
let nextKey = 1;

declare global {
  interface Window {
    __ORVANTA__?: Hook;
  }
}

// The native side evaluates `window.__ORVANTA__.dispatch(name, payload)` in
// every web view that listens to the event.
if (typeof window !== 'undefined') {
  window.__ORVANTA__ = {
    dispatch(event, payload) {
      for (const entry of handlers.values()) {
        if (entry.event === event) entry.handler({ event, id: entry.id, payload });
      }
    },
  };
}

export type UnlistenFn = () => void;

/** Subscribes to a native event. `target` "window" limits it to events sent
 *  to this window (and to every window); "any" takes every event. */
export async function listen<T>(
  event: string,
  handler: (event: NativeEvent<T>) => void,
  target: 'any' | 'window' = 'any',
): Promise<UnlistenFn> {
  const key = nextKey++;
  const entry = { event, id: 0, handler: handler as Handler };
  handlers.set(key, entry);
  try {
    entry.id = await invoke<number>('plugin:event|listen', { event, target });
  } catch (error) {
    handlers.delete(key);
    throw error;
  }
  return () => {
    if (!handlers.delete(key)) return;
    invoke('plugin:event|unlisten', { event, id: entry.id }).catch(() => {});
  };
}
