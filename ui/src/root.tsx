// Chooses the view of this window from the page's query string, once.
import type { ReactElement } from 'react';
import { ErrorBoundary } from './components/ErrorBoundary';
import { RegionBorder } from './components/RegionBorder';
import { PanelApp } from './panel/PanelApp';
import { CaptureApp } from './capture/CaptureApp';
import { ScrollBanner } from './banner/ScrollBanner';

export type RootView = 'regionBorder' | 'scrollBanner' | 'capture' | 'panel';

/** Only the exact value "1" selects a view; the region border wins over the rest. */
export function pickRootView(search: string): RootView {
  const params = new URLSearchParams(search);
  const flag = (key: string) => params.get(key) === '1';
  if (flag('regionBorder')) return 'regionBorder';
  if (flag('scrollBanner')) return 'scrollBanner';
  if (flag('capture')) return 'capture';
  return 'panel';
}

export function rootElement(view: RootView): ReactElement {
  switch (view) {
    case 'regionBorder':
      return <RegionBorder />;
    case 'scrollBanner':
      return (
        <ErrorBoundary>
          <ScrollBanner />
        </ErrorBoundary>
      );
    case 'capture':
      return (
        <ErrorBoundary>
          <CaptureApp />
        </ErrorBoundary>
      );
    case 'panel':
      return (
        <ErrorBoundary>
          <PanelApp />
        </ErrorBoundary>
      );
  }
}
