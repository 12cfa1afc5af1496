// The capture window's view.
export function CaptureApp() {
  return <div data-view="capture" />;
}
