// Whether an animated scene can be seen at all: not while its page is hidden
// (window hidden or minimised), not while the window is entirely covered by
// other windows, and not while the caller says so (the collapsed panel).
// A scene that cannot be seen draws nothing.
import { useEffect, useState } from 'react';
import { currentWindow } from '../../native/window';

export function useSceneShown(paused: boolean): boolean {
  const [hidden, setHidden] = useState(() => document.visibilityState === 'hidden');
  const [covered, setCovered] = useState(false);

  useEffect(() => {
    const onVisibility = () => setHidden(document.visibilityState === 'hidden');
    document.addEventListener('visibilitychange', onVisibility);
    let stop: (() => void) | null = null;
    let live = true;
    currentWindow
      .onCovered(setCovered)
      .then((unlisten) => {
        if (live) stop = unlisten;
        else unlisten();
      })
      .catch(() => {});
    return () => {
      live = false;
      document.removeEventListener('visibilitychange', onVisibility);
      stop?.();
    };
  }, []);

  return !paused && !hidden && !covered;
}
