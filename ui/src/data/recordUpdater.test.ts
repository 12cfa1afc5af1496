import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_APP_DATA, type AppData } from './appData';
import { createRecordUpdater } from './recordUpdater';

describe('the update operation', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('saves once, 800 ms after the last of a burst, the record after the last change', () => {
    const saved: AppData[] = [];
    const shown: AppData[] = [];
    const updater = createRecordUpdater(DEFAULT_APP_DATA, (r) => shown.push(r), (r) => saved.push(r), 800);
    for (let size = 11; size <= 15; size++) {
      updater.update({ fontSize: size });
      vi.advanceTimersByTime(700);
    }
    expect(saved).toHaveLength(0);
    vi.advanceTimersByTime(99);
    expect(saved).toHaveLength(0);
    vi.advanceTimersByTime(1);
    expect(saved).toHaveLength(1);
    expect(saved[0].fontSize).toBe(15);
    expect(shown.map((r) => r.fontSize)).toEqual([11, 12, 13, 14, 15]);
  });

  it('merges several updates of one step, in order, without touching earlier records', () => {
    const updater = createRecordUpdater(DEFAULT_APP_DATA, () => {}, () => {}, 800);
    const first = updater.update({ showTasks: false });
    const second = updater.update({ themeId: 'matrix', showTerminal: true });
    expect(second).toMatchObject({ showTasks: false, themeId: 'matrix', showTerminal: true });
    expect(first.themeId).toBe('default');
    expect(DEFAULT_APP_DATA.showTasks).toBe(true);
  });

  it('replacing with the loaded record saves nothing; dispose drops a waiting save', () => {
    const save = vi.fn();
    const updater = createRecordUpdater(DEFAULT_APP_DATA, () => {}, save, 800);
    updater.replace({ ...DEFAULT_APP_DATA, fontSize: 18 });
    vi.advanceTimersByTime(5000);
    expect(save).not.toHaveBeenCalled();
    updater.update({ fontSize: 19 });
    updater.dispose();
    vi.advanceTimersByTime(5000);
    expect(save).not.toHaveBeenCalled();
    expect(updater.current().fontSize).toBe(19);
  });
});
