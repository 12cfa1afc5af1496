// The Screen Capture settings: the enabled switch, one recorder per binding
// and "Reset defaults".
import type { CaptureBinding } from '../data/appData';
import type { BindingName } from '../flows/bindings';
import type { BindingRefusal } from './PanelHeader';
import { ShortcutRecorder } from './ShortcutRecorder';
import { SwitchRow } from './SwitchRow';

const KINDS: ReadonlyArray<[string, string]> = [
  ['region', 'Region'],
  ['scroll', 'Scroll'],
  ['fullscreen', 'Fullscreen'],
  ['window', 'Window'],
];
const STYLES: ReadonlyArray<['editor' | 'instant', string, string]> = [
  ['editor', 'With editor', 'opens annotator'],
  ['instant', 'Instant File', 'skip editor → active pouchel'],
];
const TOGGLE_GROUP = 'Panel Toggle';
const TOGGLE_CAPTION = 'Show / Hide';

/** A binding as the menu shows it: its caption and its group, e.g.
 *  "Scroll (With editor)"; null for a name the menu does not show. */
export function bindingLabel(binding: string): string | null {
  if (binding === 'toggle_panel') return `${TOGGLE_CAPTION} (${TOGGLE_GROUP})`;
  const [kind, style] = binding.split('_');
  const caption = KINDS.find(([k]) => k === kind)?.[1];
  const group = STYLES.find(([st]) => st === style)?.[1];
  return caption && group && binding === `${kind}_${style}` ? `${caption} (${group})` : null;
}

/** The native side's refusal, with the binding it names written as the menu
 *  shows it rather than as its internal name. */
export function refusalText(text: string): string {
  return text.replace(/already bound to '([a-z_]+)'/, (whole, binding: string) => {
    const label = bindingLabel(binding);
    return label ? `already bound to ${label}` : whole;
  });
}

export interface CaptureSettingsProps {
  captureEnabled: boolean;
  onToggleCaptureEnabled: () => void;
  captureShortcuts: Record<string, string>;
  togglePanelShortcut: string;
  recording: BindingName | null;
  onStartRecording: (binding: BindingName) => void;
  onCommit: (binding: BindingName, accelerator: string) => void;
  onCancelRecording: () => void;
  onResetDefaults: () => void;
  /** The native side's reason for refusing the last combination recorded. */
  refusal?: BindingRefusal | null;
}

export function CaptureSettings(props: CaptureSettingsProps) {
  const recorder = (binding: BindingName, value: string | undefined, caption: string) => (
    <div className="recorder-row" key={binding}>
      <span className="recorder-row__caption">{caption}</span>
      <ShortcutRecorder
        binding={binding}
        value={value}
        recording={props.recording === binding}
        onStart={() => props.onStartRecording(binding)}
        onCommit={(accelerator) => props.onCommit(binding, accelerator)}
        onCancel={props.onCancelRecording}
      />
      {props.refusal?.binding === binding && (
        <div className="recorder-refusal" role="alert" data-refused-binding={binding}>
          {refusalText(props.refusal.text)}
        </div>
      )}
    </div>
  );
  const group = (style: 'editor' | 'instant') =>
    KINDS.map(([kind, caption]) => {
      const binding = `${kind}_${style}` as CaptureBinding;
      return recorder(binding, props.captureShortcuts[binding], caption);
    });
  const head = (title: string, note?: string) => (
    <div className="capture-group__head">
      <span className="capture-group__title">{title}</span>
      {note && <span className="capture-group__note">{note}</span>}
    </div>
  );

  return (
    <div className="capture-settings">
      <SwitchRow label="Enable shortcuts" on={props.captureEnabled} onClick={props.onToggleCaptureEnabled} />
      <div className="capture-group">
        {head(TOGGLE_GROUP)}
        {recorder('toggle_panel', props.togglePanelShortcut, TOGGLE_CAPTION)}
      </div>
      {STYLES.map(([style, title, note]) => (
        <div className="capture-group" key={style}>
          {head(title, note)}
          {group(style)}
        </div>
      ))}
      <div className="capture-footer">
        <span className="capture-footer__hint">Click a combo to rebind · Esc cancels</span>
        <button type="button" className="capture-reset" onClick={props.onResetDefaults}>
          Reset defaults
        </button>
      </div>
    </div>
  );
}
