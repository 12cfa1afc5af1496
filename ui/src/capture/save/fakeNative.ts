// A stand-in for the native side in front-end tests: answers command calls
// of the bridge from a table of handlers and records every call.
import { vi } from 'vitest';

export type CommandHandler = (args: Record<string, unknown>) => unknown;

export interface NativeCall {
  command: string;
  args: Record<string, unknown>;
}

const IPC_BASE = 'orvanta://ipc/';

/** Handlers that throw answer as a failed command with the thrown text. */
export function fakeNative(handlers: Record<string, CommandHandler>) {
  const calls: NativeCall[] = [];
  vi.stubGlobal('fetch', async (url: string, init: { body?: unknown }) => {
    const command = decodeURIComponent(String(url).slice(IPC_BASE.length));
    const args = typeof init.body === 'string' ? JSON.parse(init.body) : {};
    calls.push({ command, args });
    const handler = handlers[command];
    if (!handler) return new Response(JSON.stringify(`Command ${command} not found`), { status: 400 });
    try {
      const value = await handler(args);
      // Bytes answer as bytes, everything else as JSON.
      if (value instanceof ArrayBuffer) return new Response(value, { status: 200, headers: { 'X-Orvanta-Kind': 'bytes' } });
      return new Response(JSON.stringify(value ?? null), { status: 200, headers: { 'X-Orvanta-Kind': 'json' } });
    } catch (error) {
      return new Response(JSON.stringify(error instanceof Error ? error.message : String(error)), { status: 500 });
    }
  });
  return {
    calls,
    named: (command: string) => calls.filter((c) => c.command === command),
  };
}

/** Store handlers that hold `appData` (or nothing when it is undefined). */
export function storeHandlers(appData: unknown): Record<string, CommandHandler> {
  return {
    'plugin:store|load': () => 7,
    'plugin:store|get': (args) => (args.key === 'appData' && appData !== undefined ? [appData, true] : [null, false]),
  };
}
