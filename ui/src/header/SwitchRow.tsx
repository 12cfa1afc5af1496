// A settings row: a label and a switch; the whole row is the button.

export interface SwitchRowProps {
  label: string;
  on: boolean;
  onClick: () => void;
}

export function SwitchRow({ label, on, onClick }: SwitchRowProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      className={`switch-row${on ? ' is-on' : ''}`}
      data-setting={label}
      onClick={onClick}
    >
      <span className="switch-row__label">{label}</span>
      <span className="switch" aria-hidden="true">
        <span className="switch__knob" />
      </span>
    </button>
  );
}
