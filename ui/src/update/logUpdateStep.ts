// One line of the update log ("orvanta-updater.log", written natively).
import { invoke } from '../native/core';

/** Appends the line to the update log; a failure is swallowed, since a
 *  missing log line must never stop the update flow. */
export async function logUpdateStep(line: string): Promise<void> {
  try {
    await invoke('updater_log', { line });
  } catch {
    // nothing to do: the log is best effort
  }
}
