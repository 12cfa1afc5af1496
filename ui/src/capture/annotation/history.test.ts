import { describe, expect, it } from 'vitest';
import { canRedo, canUndo, currentList, newHistory, pushHistory, redoHistory, undoHistory, type AnnotationHistory } from './history';
import type { Annotation } from './model';

const mark = (n: number): Annotation => ({ id: `m${n}`, type: 'step', cx: n, cy: n, number: n, color: '#fff', thickness: 4 });

const pushMany = (h: AnnotationHistory, count: number) => {
  let list: Annotation[] = [];
  for (let i = 1; i <= count; i++) {
    list = [...list, mark(i)];
    h = pushHistory(h, list);
  }
  return h;
};

describe('AnnotationHistory', () => {
  it('starts with one empty list and nothing to undo or redo', () => {
    const h = newHistory();
    expect(currentList(h)).toEqual([]);
    expect([canUndo(h), canRedo(h)]).toEqual([false, false]);
    expect(undoHistory(h)).toBe(h);
  });

  it('undoes one change to the empty image and redoes it', () => {
    const list = [mark(1)];
    const h = pushHistory(newHistory(), list);
    expect(canUndo(h)).toBe(true);
    const undone = undoHistory(h);
    expect(currentList(undone)).toEqual([]);
    expect(canRedo(undone)).toBe(true);
    expect(currentList(redoHistory(undone))).toBe(list);
    expect(redoHistory(h)).toBe(h);
  });

  it('a change after an undo drops the redo entries', () => {
    const h = undoHistory(undoHistory(pushMany(newHistory(), 3)));
    const changed = pushHistory(h, [mark(9)]);
    expect(changed.stack.map((l) => l.map((a) => a.id))).toEqual([[], ['m1'], ['m9']]);
    expect(canRedo(changed)).toBe(false);
  });

  it('keeps the last 100 lists: after 100 changes undo goes back 99 times, to the first change', () => {
    let h = pushMany(newHistory(), 100);
    expect(h.stack).toHaveLength(100);
    let undos = 0;
    while (canUndo(h)) {
      h = undoHistory(h);
      undos++;
    }
    expect(undos).toBe(99);
    expect(currentList(h).map((a) => a.id)).toEqual(['m1']);
  });

  it('shares lists and annotations between entries instead of copying them', () => {
    const first = [mark(1)];
    const second = [...first, mark(2)];
    const h = pushHistory(pushHistory(newHistory(), first), second);
    expect(h.stack[1]).toBe(first);
    expect(h.stack[2][0]).toBe(first[0]);
  });
});
