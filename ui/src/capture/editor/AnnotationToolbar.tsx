// The editor's two-row tool bar: tools and actions, then colour, size, fill
// and text style. It only reports its controls; labels, tooltips and keys
// come from the command table.
import type { CSSProperties, ReactNode } from 'react';
import {
  boldCommand,
  closeCommand,
  copyCommand,
  highlightBgCommand,
  italicCommand,
  redoCommand,
  saveCommand,
  toolCommands,
  underlineCommand,
  undoCommand,
} from './commands';
import { Tooltip, TooltipButton } from './TooltipButton';
import { COLORS, FONTS, TOOLS, type ToolId } from './tools';
import { THICKNESS_RANGE } from '../annotation/model';

export interface AnnotationToolbarProps {
  tool: ToolId;
  color: string;
  thickness: number;
  filled: boolean;
  fontFamily: string;
  bold: boolean;
  italic: boolean;
  underline: boolean;
  highlightBg: boolean;
  canUndo: boolean;
  canRedo: boolean;
  onToolChange: (tool: ToolId) => void;
  onColorChange: (color: string) => void;
  onThicknessChange: (thickness: number) => void;
  onToggleFilled: () => void;
  onFontFamilyChange: (family: string) => void;
  onToggleBold: () => void;
  onToggleItalic: () => void;
  onToggleUnderline: () => void;
  onToggleHighlightBg: () => void;
  onUndo: () => void;
  onRedo: () => void;
  onCopy: () => void;
  onSave: () => void;
  onClose: () => void;
}

const barStyle: CSSProperties = {
  display: 'flex',
  flexDirection: 'column',
  gap: 6,
  padding: '6px 10px',
  background: '#1a1a1a',
  borderBottom: '1px solid #333',
  color: '#ccc',
  fontFamily: 'system-ui, sans-serif',
  fontSize: 12,
  userSelect: 'none',
  flexShrink: 0,
};

const rowStyle: CSSProperties = { display: 'flex', alignItems: 'center', gap: 4, flexWrap: 'wrap' };

const buttonBase: CSSProperties = {
  border: 'none',
  borderRadius: 4,
  cursor: 'pointer',
  padding: 0,
  display: 'inline-flex',
  alignItems: 'center',
  justifyContent: 'center',
};

const toolStyle = (active: boolean): CSSProperties => ({
  ...buttonBase,
  width: 30,
  height: 28,
  fontSize: 14,
  background: active ? '#3b82f6' : '#2a2a2a',
  color: active ? '#fff' : '#ccc',
});

const actionStyle = (extra: CSSProperties = {}): CSSProperties => ({
  ...buttonBase,
  height: 28,
  padding: '0 10px',
  fontSize: 12,
  background: '#2a2a2a',
  color: '#ccc',
  ...extra,
});

const historyStyle = (enabled: boolean): CSSProperties =>
  enabled ? actionStyle() : actionStyle({ background: '#1a1a1a', color: '#555', cursor: 'not-allowed' });

const toggleStyle = (on: boolean, extra: CSSProperties = {}): CSSProperties => ({
  ...buttonBase,
  width: 28,
  height: 24,
  fontSize: 13,
  fontWeight: 700,
  background: on ? '#3b82f6' : '#2a2a2a',
  color: on ? '#fff' : '#ccc',
  ...extra,
});

const swatchStyle = (value: string, current: boolean): CSSProperties => ({
  ...buttonBase,
  width: 18,
  height: 18,
  borderRadius: '50%',
  boxSizing: 'border-box',
  background: value,
  border: current ? '2px solid #ffffff' : '2px solid #555',
  outline: current ? '1px solid #3b82f6' : 'none',
  margin: '0 2px',
});

const Divider = () => <span style={{ width: 1, height: 20, background: '#333', margin: '0 6px' }} />;

function Row({ children }: { children: ReactNode }) {
  return <div style={rowStyle}>{children}</div>;
}

/** The round bubble's icon, drawn: its glyph (an outlined horizontal
 *  ellipse) is in none of the fonts a plain system has. */
function RoundBubbleIcon() {
  return (
    <svg width="16" height="12" viewBox="0 0 16 12" aria-hidden="true" data-part="round-bubble-icon" style={{ display: 'block' }}>
      <ellipse cx="8" cy="6" rx="7" ry="4.6" fill="none" stroke="currentColor" strokeWidth="1.6" />
    </svg>
  );
}

export function AnnotationToolbar(props: AnnotationToolbarProps) {
  const styleToggles = [
    { command: boldCommand, on: props.bold, onClick: props.onToggleBold, extra: {} },
    { command: italicCommand, on: props.italic, onClick: props.onToggleItalic, extra: { fontStyle: 'italic' } },
    { command: underlineCommand, on: props.underline, onClick: props.onToggleUnderline, extra: { textDecoration: 'underline' } },
  ] as const;
  return (
    <div style={barStyle} data-part="annotation-toolbar">
      <Row>
        {TOOLS.map((tool, i) => (
          <TooltipButton
            key={tool.id}
            title={toolCommands[i].tooltip}
            style={toolStyle(props.tool === tool.id)}
            onClick={() => props.onToolChange(tool.id)}
          >
            {tool.id === 'round-bubble' ? <RoundBubbleIcon /> : toolCommands[i].label}
          </TooltipButton>
        ))}
        <span style={{ flex: 1 }} />
        <TooltipButton title={undoCommand.tooltip} disabled={!props.canUndo} style={historyStyle(props.canUndo)} onClick={props.onUndo}>
          {undoCommand.label}
        </TooltipButton>
        <TooltipButton title={redoCommand.tooltip} disabled={!props.canRedo} style={historyStyle(props.canRedo)} onClick={props.onRedo}>
          {redoCommand.label}
        </TooltipButton>
        <TooltipButton title={saveCommand.tooltip} style={actionStyle()} onClick={props.onSave}>
          {saveCommand.label}
        </TooltipButton>
        <TooltipButton
          title={copyCommand.tooltip}
          style={actionStyle({ background: '#16a34a', color: '#fff', fontWeight: 700 })}
          onClick={props.onCopy}
        >
          {copyCommand.label}
        </TooltipButton>
        <TooltipButton
          title={closeCommand.tooltip}
          style={actionStyle({ background: '#7f1d1d', color: '#fca5a5' })}
          onClick={props.onClose}
        >
          {closeCommand.label}
        </TooltipButton>
      </Row>
      <Row>
        {COLORS.map((c) => (
          <TooltipButton
            key={c.value}
            title={c.label}
            style={swatchStyle(c.value, props.color === c.value)}
            onClick={() => props.onColorChange(c.value)}
          />
        ))}
        <Divider />
        <span>Size</span>
        <input
          type="range"
          aria-label="Size"
          min={THICKNESS_RANGE[0]}
          max={THICKNESS_RANGE[1]}
          step={1}
          value={props.thickness}
          onChange={(e) => props.onThicknessChange(Number(e.target.value))}
          style={{ width: 110 }}
        />
        <span style={{ minWidth: 18 }}>{props.thickness}</span>
        <Divider />
        <TooltipButton
          title={props.filled ? 'Fill: on — shapes are solid' : 'Fill: off — shapes are outline only'}
          style={toggleStyle(props.filled, { width: 'auto', padding: '0 8px', gap: 4 })}
          onClick={props.onToggleFilled}
        >
          {props.filled ? '◼' : '▭'} Fill
        </TooltipButton>
        <Divider />
        <Tooltip title="Font family">
          <select
            aria-label="Font family"
            value={props.fontFamily}
            onChange={(e) => props.onFontFamilyChange(e.target.value)}
            style={{
              maxWidth: 160,
              height: 24,
              padding: '0 6px',
              appearance: 'none',
              WebkitAppearance: 'none',
              background: '#2a2a2a',
              color: '#ccc',
              border: '1px solid #333',
              borderRadius: 4,
              fontFamily: props.fontFamily,
            }}
          >
            {FONTS.map((f) => (
              <option key={f.family} value={f.family} style={{ fontFamily: f.family }}>
                {f.label}
              </option>
            ))}
          </select>
        </Tooltip>
        {styleToggles.map(({ command, on, onClick, extra }) => (
          <TooltipButton key={command.name} title={command.tooltip} style={toggleStyle(on, extra)} onClick={onClick}>
            {command.label}
          </TooltipButton>
        ))}
        <TooltipButton
          title={highlightBgCommand.tooltip}
          style={toggleStyle(props.highlightBg, props.highlightBg ? { background: '#eab308', color: '#111' } : {})}
          onClick={props.onToggleHighlightBg}
        >
          {highlightBgCommand.label}
        </TooltipButton>
      </Row>
    </div>
  );
}
