// The update check the panel runs once, 8 s after it starts: ask the updater
// for a newer version, ask the user, download, verify and install it, then
// restart. Every step goes to the update log; any failure ends the flow with
// an error line and a console warning, and the program keeps its version.
import { ask } from '../native/dialog';
import { check, downloadAndInstall, relaunch } from '../native/updater';
import { logUpdateStep } from './logUpdateStep';

// Set by the first run; only a new page load clears it.
let updateCheckStarted = false;

export const UPDATE_DIALOG_TITLE = 'Update available';
export const UPDATE_CONFIRM_LABEL = 'Update & restart';
export const UPDATE_LATER_LABEL = 'Later';

export function updateQuestion(version: string, currentVersion: string): string {
  return (
    `Orvanta ${version} is available (you have ${currentVersion}).` +
    '\n\n' +
    'Update now? The app will download it and restart.'
  );
}

/** Runs the update flow once per page load; never throws. */
export async function checkForUpdates(): Promise<void> {
  if (updateCheckStarted) return;
  updateCheckStarted = true;
  await logUpdateStep('check: starting');
  try {
    const update = await check();
    if (!update) {
      await logUpdateStep('check: already up to date');
      return;
    }
    await logUpdateStep(`check: ${update.version} available (current ${update.currentVersion})`);
    const confirmed = await ask(updateQuestion(update.version, update.currentVersion), {
      title: UPDATE_DIALOG_TITLE,
      kind: 'info',
      okLabel: UPDATE_CONFIRM_LABEL,
      cancelLabel: UPDATE_LATER_LABEL,
    });
    await logUpdateStep(`ask: user chose ${confirmed ? 'update' : 'later'}`);
    if (!confirmed) return;
    await logUpdateStep('downloadAndInstall: starting');
    await downloadAndInstall(update.rid);
    await logUpdateStep('downloadAndInstall: complete — relaunching');
    await relaunch();
  } catch (error) {
    await logUpdateStep(`error: ${String(error)}`);
    console.warn('[updater] update check skipped:', error);
  }
}
