// The scroll banner window's view.
export function ScrollBanner() {
  return <div data-view="scroll-banner" />;
}
