// How long the panel waits after it first renders before the update check:
// 8 s, unless the native side answers another delay (tests set one with
// ORVANTA_UPDATE_CHECK_DELAY_MS).
import { invoke } from '../native/core';

export const UPDATE_CHECK_DELAY_MS = 8000;

export async function updateCheckDelay(): Promise<number> {
  try {
    const ms = await invoke<number | null>('update_check_delay');
    return typeof ms === 'number' && Number.isFinite(ms) && ms >= 0 ? ms : UPDATE_CHECK_DELAY_MS;
  } catch {
    return UPDATE_CHECK_DELAY_MS;
  }
}
