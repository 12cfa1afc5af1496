// The whole window in the region border's blue; the border windows are thin
// strips around a scroll capture's region.
export function RegionBorder() {
  return (
    <div
      style={{
        position: 'fixed',
        inset: 0,
        width: '100vw',
        height: '100vh',
        margin: 0,
        background: 'rgb(59,130,246)',
      }}
    />
  );
}
