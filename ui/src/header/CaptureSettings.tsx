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
          {props.refusal.text}
        </div>
      )}
    </div>
  );
  const group = (style: 'editor' | 'instant') =>
    KINDS.map(([kind, caption]) => {
      const binding = `${kind}_${style}` as CaptureBinding;
      return recorder(binding, props.captureShortcuts[binding], caption);
    });

  return (
    <div className="capture-settings">
      <SwitchRow label="Enable shortcuts" on={props.captureEnabled} onClick={props.onToggleCaptureEnabled} />
      <div className="capture-group">
        <div className="capture-group__head">
          <span className="capture-group__title">Panel Toggle</span>
        </div>
        {recorder('toggle_panel', props.togglePanelShortcut, 'Show / Hide')}
      </div>
      <div className="capture-group">
        <div className="capture-group__head">
          <span className="capture-group__title">With editor</span>
          <span className="capture-group__note">opens annotator</span>
        </div>
        {group('editor')}
      </div>
      <div className="capture-group">
        <div className="capture-group__head">
          <span className="capture-group__title">Instant File</span>
          <span className="capture-group__note">skip editor → active pouchel</span>
        </div>
        {group('instant')}
      </div>
      <div className="capture-footer">
        <span className="capture-footer__hint">Click a combo to rebind · Esc cancels</span>
        <button type="button" className="capture-reset" onClick={props.onResetDefaults}>
          Reset defaults
        </button>
      </div>
    </div>
  );
}
