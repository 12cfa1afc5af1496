// A recording stand-in for the native bridge in section tests: every command
// call is recorded and answered by the test's responder, and tests emit
// native events to the listeners the sections registered.
//
//   vi.mock('../../native/core', async () => (await import('../testing/fakeNative')).coreModule);

type Responder = (command: string, args: Record<string, unknown>) => unknown;
type Handler = (event: { event: string; id: number; payload: unknown }) => void;

export interface Call {
  command: string;
  args: Record<string, unknown>;
}

export const native = {
  calls: [] as Call[],
  respond: (() => null) as Responder,
  listeners: new Map<string, Set<Handler>>(),

  reset(respond: Responder = () => null) {
    this.calls = [];
    this.respond = respond;
    this.listeners.clear();
  },

  /** The recorded calls of one command, in order. */
  callsOf(command: string): Record<string, unknown>[] {
    return this.calls.filter((c) => c.command === command).map((c) => c.args);
  },

  emit(event: string, payload: unknown) {
    for (const handler of this.listeners.get(event) ?? []) handler({ event, id: 0, payload });
  },
};

export const coreModule = {
  async invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
    native.calls.push({ command, args });
    return (await native.respond(command, args)) as T;
  },
  async listen(event: string, handler: Handler) {
    const set = native.listeners.get(event) ?? new Set<Handler>();
    set.add(handler);
    native.listeners.set(event, set);
    return () => {
      set.delete(handler);
    };
  },
};

/** Settles pending promise chains (answers, then what they trigger). */
export async function flush(rounds = 5) {
  for (let i = 0; i < rounds; i++) await Promise.resolve();
  await new Promise((r) => setTimeout(r, 0));
}

/** A deferred answer, for tests that control when a command completes. */
export function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
