// The capture window's view: a waiting screen while the native side
// captures, the region selector, the annotation editor, the scrolling and
// error screens. The state machine lives in captureMachine.ts and is driven
// by useCaptureView.
import { useLayoutEffect } from 'react';
import { AnnotationEditor } from './editor/AnnotationEditor';
import { RegionSelector } from './selector/RegionSelector';
import { openAccessibilitySettings } from './captureCommands';
import { isMacUserAgent } from '../panel/platform';
import { defaultStopLabel } from './stopKey';
import { useMenuBarHeight } from './useCaptureChrome';
import { useCaptureView } from './useCaptureView';
import { CaptureErrorView } from './views/CaptureErrorView';
import { CaptureNotice } from './views/CaptureNotice';
import { IdleLayer } from './views/IdleLayer';
import { PreparingView } from './views/PreparingView';
import { ScrollingView } from './views/ScrollingView';
import './views/captureViews.css';

export function CaptureApp() {
  const { model, close, onRegionSelected } = useCaptureView();
  const menuBarHeight = useMenuBarHeight();
  // The key the native side started the scroll capture with, as it tells it.
  const stopLabel = model.stopLabel || defaultStopLabel(isMacUserAgent());
  useCaptureWindowPage();

  switch (model.state) {
    case 'preparing':
      return <PreparingView onCancel={close} />;
    case 'scrolling':
      return <ScrollingView stopLabel={stopLabel} />;
    case 'error':
      return (
        <CaptureErrorView
          errorText={model.errorText}
          onClose={close}
          onOpenAccessibilitySettings={() => void openAccessibilitySettings().catch(() => {})}
        />
      );
    case 'select':
      if (!model.selectImage) break;
      return (
        <RegionSelector
          image={model.selectImage}
          mode={model.mode}
          menuBarHeight={menuBarHeight}
          stopLabel={stopLabel}
          onSelect={onRegionSelected}
          onCancel={close}
        />
      );
    case 'annotate':
      if (!model.annotateImage) break;
      return (
        <>
          <AnnotationEditor image={model.annotateImage} menuBarHeight={menuBarHeight} onClose={close} />
          {model.notice && <CaptureNotice text={model.notice} menuBarHeight={menuBarHeight} />}
        </>
      );
    case 'idle':
      break;
  }
  return <IdleLayer />;
}

/** The capture window's page has no colour transitions: each would repaint the whole screen for a third of a second. */
function useCaptureWindowPage() {
  useLayoutEffect(() => {
    const root = document.documentElement;
    root.setAttribute('data-capture-window', '');
    return () => root.removeAttribute('data-capture-window');
  }, []);
}
