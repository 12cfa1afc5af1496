import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { TaskItem } from '../../data/appData';
import { TasksSection } from '../TasksSection';

afterEach(cleanup);

const task = (id: string, done = false, text = id): TaskItem => ({ id, text, done });

/** The section under a parent that keeps the list, as the panel does. */
function Harness({ initial, onChange }: { initial: TaskItem[]; onChange?: (t: TaskItem[]) => void }) {
  const [tasks, setTasks] = useState(initial);
  return (
    <TasksSection
      tasks={tasks}
      onChange={(next) => {
        onChange?.(next);
        setTasks(next);
      }}
    />
  );
}

const rowTexts = () => screen.queryAllByTestId('task-text').map((el) => el.textContent);
const row = (text: string) => screen.getAllByTestId('task-row').find((r) => r.textContent?.includes(text))!;
const addInput = () => screen.getByTestId('task-add-input') as HTMLInputElement;

describe('TasksSection', () => {
  it('shows the empty text and a zero counter for an empty list', () => {
    render(<Harness initial={[]} />);
    expect(screen.getByText('No tasks yet')).toBeTruthy();
    expect(screen.getByTestId('tasks-left').textContent).toBe('0 left');
  });

  it('counts only open tasks', () => {
    render(<Harness initial={[task('a'), task('b'), task('c', true)]} />);
    expect(screen.getByTestId('tasks-left').textContent).toBe('2 left');
  });

  it('adds a trimmed task at the end, keeps a blank text in the box, and empties it on Escape', () => {
    const onChange = vi.fn();
    render(<Harness initial={[task('a')]} onChange={onChange} />);
    fireEvent.change(addInput(), { target: { value: '  buy milk  ' } });
    fireEvent.keyDown(addInput(), { key: 'Enter' });
    expect(onChange).toHaveBeenCalledTimes(1);
    const added = onChange.mock.calls[0][0] as TaskItem[];
    expect(added).toHaveLength(2);
    expect(added[1]).toMatchObject({ text: 'buy milk', done: false });
    expect(added[1].id).toMatch(/^[0-9a-z]+$/);
    expect(addInput().value).toBe('');

    fireEvent.change(addInput(), { target: { value: '   ' } });
    fireEvent.keyDown(addInput(), { key: 'Enter' });
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(addInput().value).toBe('   ');
    fireEvent.keyDown(addInput(), { key: 'Escape' });
    expect(addInput().value).toBe('');
  });

  it('moves a ticked task below the open ones and back to its place when unticked', () => {
    render(<Harness initial={[task('A'), task('B'), task('C')]} />);
    const check = () => row('A').querySelector('[data-testid="task-checkbox"]')!;
    fireEvent.click(check());
    expect(rowTexts()).toEqual(['B', 'C', 'A']);
    expect(row('A').dataset.done).toBe('true');
    fireEvent.click(check());
    expect(rowTexts()).toEqual(['A', 'B', 'C']);
  });

  it('deletes a task at once', () => {
    render(<Harness initial={[task('A'), task('B')]} />);
    fireEvent.click(row('A').querySelector('[data-testid="task-delete"]')!);
    expect(rowTexts()).toEqual(['B']);
  });

  describe('editing', () => {
    const startEdit = (text: string) => {
      fireEvent.doubleClick(screen.getByText(text));
      return screen.getByTestId('task-edit-input') as HTMLInputElement;
    };

    it('commits the trimmed text on Enter, once', () => {
      const onChange = vi.fn();
      render(<Harness initial={[task('A')]} onChange={onChange} />);
      const input = startEdit('A');
      expect(document.activeElement).toBe(input);
      fireEvent.change(input, { target: { value: '  renamed ' } });
      fireEvent.keyDown(input, { key: 'Enter' });
      fireEvent.blur(input);
      expect(rowTexts()).toEqual(['renamed']);
      expect(onChange).toHaveBeenCalledTimes(1);
    });

    it('commits when the box is left, and deletes the task for an empty text', () => {
      render(<Harness initial={[task('A'), task('B')]} />);
      const input = startEdit('A');
      fireEvent.change(input, { target: { value: '   ' } });
      fireEvent.blur(input);
      expect(rowTexts()).toEqual(['B']);
    });

    it('keeps the old text on Escape, also when a blur follows', () => {
      const onChange = vi.fn();
      render(<Harness initial={[task('A')]} onChange={onChange} />);
      const input = startEdit('A');
      fireEvent.change(input, { target: { value: 'changed' } });
      fireEvent.keyDown(input, { key: 'Escape' });
      fireEvent.blur(input);
      expect(rowTexts()).toEqual(['A']);
      expect(onChange).not.toHaveBeenCalled();
    });
  });

  describe('reordering with the page drag and drop', () => {
    const drag = (from: string, onto: string) => {
      const dataTransfer = { setData: vi.fn(), effectAllowed: '' };
      fireEvent.dragStart(row(from), { dataTransfer });
      fireEvent.dragOver(row(onto), { dataTransfer });
      fireEvent.drop(row(onto), { dataTransfer });
    };

    it.each([
      ['A', 'C', ['B', 'C', 'A']],
      ['C', 'A', ['C', 'A', 'B']],
    ])('dropping %s on %s gives %j', (from, onto, order) => {
      render(<Harness initial={[task('A'), task('B'), task('C')]} />);
      drag(from, onto);
      expect(rowTexts()).toEqual(order);
    });

    it('highlights the row under the drag and clears it on a drop onto the dragged row itself', () => {
      const onChange = vi.fn();
      render(<Harness initial={[task('A'), task('B')]} onChange={onChange} />);
      const dataTransfer = { setData: vi.fn(), effectAllowed: '' };
      fireEvent.dragStart(row('A'), { dataTransfer });
      fireEvent.dragOver(row('B'), { dataTransfer });
      expect(row('B').classList.contains('is-drop-target')).toBe(true);
      fireEvent.dragOver(row('A'), { dataTransfer });
      fireEvent.drop(row('A'), { dataTransfer });
      expect(onChange).not.toHaveBeenCalled();
      expect(document.querySelectorAll('.is-drop-target')).toHaveLength(0);
    });

    it('keeps a dragged done task below the open ones while changing the stored order', () => {
      const onChange = vi.fn();
      render(<Harness initial={[task('A'), task('B'), task('D', true)]} onChange={onChange} />);
      drag('D', 'A');
      expect((onChange.mock.calls[0][0] as TaskItem[]).map((t) => t.id)).toEqual(['D', 'A', 'B']);
      expect(rowTexts()).toEqual(['A', 'B', 'D']);
    });
  });
});
