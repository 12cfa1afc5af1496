import { afterEach, describe, expect, it, vi } from 'vitest';
import { listen } from './core';

/** A fetch whose answers the test releases one by one, recording each call. */
function heldFetch() {
  const calls: { command: string; body: unknown; answer: (value: unknown) => void }[] = [];
  vi.stubGlobal(
    'fetch',
    (url: string, init: { body: string }) =>
      new Promise((resolve) => {
        calls.push({
          command: decodeURIComponent(url.replace('orvanta://ipc/', '')),
          body: JSON.parse(init.body),
          answer: (value) => resolve(new Response(JSON.stringify(value), { status: 200 })),
        });
      }),
  );
  return calls;
}

const dispatch = (event: string, payload: unknown) => window.__ORVANTA__!.dispatch(event, payload);

afterEach(() => vi.unstubAllGlobals());

describe('listen', () => {
  it('takes an event the native side sends before the page has the subscription answer', async () => {
    const calls = heldFetch();
    const seen: unknown[] = [];
    const subscription = listen('capture-show', (e) => seen.push(e.payload));
    await vi.waitFor(() => expect(calls).toHaveLength(1));
    expect(calls[0]).toMatchObject({ command: 'plugin:event|listen', body: { event: 'capture-show' } });
    // The native side has the listener and sends at once; the answer is still on its way.
    dispatch('capture-show', 'region');
    calls[0].answer(7);
    const unlisten = await subscription;
    expect(seen).toEqual(['region']);

    dispatch('capture-show', 'fullscreen');
    unlisten();
    dispatch('capture-show', 'window');
    expect(seen).toEqual(['region', 'fullscreen']);
    await vi.waitFor(() => expect(calls).toHaveLength(2));
    expect(calls[1]).toMatchObject({ command: 'plugin:event|unlisten', body: { event: 'capture-show', id: 7 } });
  });

  it('keeps no handler of a subscription the native side refused', async () => {
    vi.stubGlobal('fetch', async () => new Response(JSON.stringify('invalid event name `x y`'), { status: 400 }));
    const seen: unknown[] = [];
    await expect(listen('x y', (e) => seen.push(e.payload))).rejects.toBe('invalid event name `x y`');
    dispatch('x y', 1);
    expect(seen).toEqual([]);
  });
});
