import { describe, expect, it, vi } from 'vitest';

let answer: () => unknown = () => null;
vi.mock('../native/core', () => ({ invoke: async () => answer() }));

const { UPDATE_CHECK_DELAY_MS, updateCheckDelay } = await import('./updateCheckDelay');

describe('updateCheckDelay', () => {
  it('is 8 s unless the native side answers a delay of its own', async () => {
    const cases: Array<[() => unknown, number]> = [
      [() => null, UPDATE_CHECK_DELAY_MS],
      [() => 250, 250],
      [() => 0, 0],
      [() => -1, UPDATE_CHECK_DELAY_MS],
      [() => '250', UPDATE_CHECK_DELAY_MS],
      [() => {
        throw 'Command update_check_delay not found';
      }, UPDATE_CHECK_DELAY_MS],
    ];
    expect(UPDATE_CHECK_DELAY_MS).toBe(8000);
    for (const [native, expected] of cases) {
      answer = native;
      expect(await updateCheckDelay()).toBe(expected);
    }
  });
});
