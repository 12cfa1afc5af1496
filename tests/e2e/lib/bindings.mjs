// The capture bindings the program starts with here, and the wait until they
// are in place: registered at start, and the native map as the panel's push
// leaves it.
import { waitFor } from './program.mjs';

/** This system's defaults: a new record's and the native side's alike. */
export const DEFAULT_BINDINGS = Object.freeze({
  region_editor: 'Shift+F1',
  scroll_editor: 'Shift+F2',
  fullscreen_editor: 'Shift+F3',
  window_editor: 'Shift+F4',
  region_instant: 'Ctrl+F1',
  scroll_instant: 'Ctrl+F2',
  fullscreen_instant: 'Ctrl+F3',
  window_instant: 'Ctrl+F4',
  toggle_panel: 'Shift+Escape',
});

/** Waits for the nine start-up registration lines and for the native map to hold `expected`. */
export async function waitForBindings(program, expected = DEFAULT_BINDINGS) {
  await waitFor(() => (program.log().match(/\[capture\] {3}(✓|✗)/g) ?? []).length >= 9, {
    what: 'the nine start-up registrations',
  });
  await waitFor(
    async () => {
      const { value } = await program.invoke('get_capture_shortcuts');
      return Object.entries(expected).every(([binding, accelerator]) => value?.[binding] === accelerator);
    },
    { what: `the bindings ${JSON.stringify(expected)}` },
  );
}
