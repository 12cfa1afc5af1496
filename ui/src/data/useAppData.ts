// The panel's hold on the user's record: loads it once, and hands out the
// update operation every control and section reports through.
import { useCallback, useEffect, useRef, useState } from 'react';
import { DEFAULT_APP_DATA, SAVE_DELAY_MS, loadAppData, saveAppData, type AppData } from './appData';
import { createRecordUpdater, type RecordUpdater } from './recordUpdater';

export function useAppData() {
  const [data, setData] = useState<AppData>(DEFAULT_APP_DATA);
  const [loaded, setLoaded] = useState(false);
  const updater = useRef<RecordUpdater | null>(null);
  if (updater.current === null) {
    updater.current = createRecordUpdater(DEFAULT_APP_DATA, setData, saveAppData, SAVE_DELAY_MS);
  }

  useEffect(() => {
    let alive = true;
    loadAppData().then((record) => {
      if (!alive) return;
      updater.current!.replace(record);
      setLoaded(true);
    });
    return () => {
      alive = false;
      updater.current?.dispose();
    };
  }, []);

  const update = useCallback((fields: Partial<AppData>) => updater.current!.update(fields), []);
  return { data, loaded, update };
}
