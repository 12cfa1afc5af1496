// An empty, transparent layer over the window that lets every mouse event through.
export function IdleLayer() {
  return <div data-view="capture-idle" style={{ position: 'fixed', inset: 0, background: 'transparent', pointerEvents: 'none' }} />;
}
