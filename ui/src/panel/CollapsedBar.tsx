// The collapsed panel: one strip-wide button that expands it again.
import type { PanelSide } from './geometry';

export function CollapsedBar({ side, onExpand }: { side: PanelSide; onExpand: () => void }) {
  return (
    <button type="button" className="collapsed-bar" data-testid="collapsed-bar" title="Expand Orvanta" onClick={onExpand}>
      {side === 'left' ? '▶' : '◀'}
    </button>
  );
}
