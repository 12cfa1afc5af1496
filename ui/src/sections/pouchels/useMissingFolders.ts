// Which pouchels' folders are missing: checked for every pouchel at once
// whenever the list changes (and when the section is shown). An empty list
// or a failed check leaves the set as it was; overlapping checks are not
// cancelled, so the one that completes last wins.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { Pouchel } from '../../data/appData';

/** Changes of the list that call for a new check: ids, order, paths, names, icons. */
const listKey = (list: readonly Pouchel[]) => JSON.stringify(list.map((p) => [p.id, p.path, p.name, p.icon ?? null]));

export function useMissingFolders(pouchels: readonly Pouchel[], pathExists: (path: string) => Promise<boolean>) {
  const [missing, setMissing] = useState<ReadonlySet<string>>(() => new Set());
  const mounted = useRef(true);
  const latest = useRef({ pouchels, pathExists });
  latest.current = { pouchels, pathExists };
  const key = listKey(pouchels);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    const list = latest.current.pouchels.slice();
    if (list.length === 0) return;
    const exists = latest.current.pathExists;
    Promise.all(list.map((p) => exists(p.path))).then(
      (answers) => {
        if (mounted.current) setMissing(new Set(list.filter((_, i) => !answers[i]).map((p) => p.id)));
      },
      () => {
        // A failed check is dropped; the rows keep their marks.
      },
    );
  }, [key]);

  /** A re-linked pouchel leaves the set at once; the next check confirms it. */
  const forget = useCallback((id: string) => {
    setMissing((cur) => {
      if (!cur.has(id)) return cur;
      const next = new Set(cur);
      next.delete(id);
      return next;
    });
  }, []);

  return { missing, forget };
}
