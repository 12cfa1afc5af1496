// The terminal section.
export interface TerminalSectionProps {
  terminalIcon?: string;
  onChangeTerminalIcon: (icon: string) => void;
}

export function TerminalSection(_props: TerminalSectionProps) {
  return <div className="section terminal-section" />;
}
