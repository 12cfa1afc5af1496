// The panel's update operation: shallow-merge fields into the newest record,
// make it current at once, and save it once a burst of changes has settled.
import type { AppData } from './appData';

export interface RecordUpdater {
  current(): AppData;
  /** Replaces the record whole (the loaded one) without saving it. */
  replace(record: AppData): void;
  update(fields: Partial<AppData>): AppData;
  /** Drops a save that is still waiting. */
  dispose(): void;
}

export function createRecordUpdater(
  initial: AppData,
  onChange: (record: AppData) => void,
  save: (record: AppData) => void,
  delayMs: number,
): RecordUpdater {
  let record = initial;
  let timer: ReturnType<typeof setTimeout> | null = null;
  return {
    current: () => record,
    replace(next) {
      record = next;
      onChange(record);
    },
    update(fields) {
      record = { ...record, ...fields };
      onChange(record);
      if (timer !== null) clearTimeout(timer);
      const toSave = record;
      timer = setTimeout(() => {
        timer = null;
        save(toSave);
      }, delayMs);
      return record;
    },
    dispose() {
      if (timer !== null) clearTimeout(timer);
      timer = null;
    },
  };
}
