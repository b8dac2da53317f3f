import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createFrameLoop, FRAME_FALLBACK_MS, HIDDEN_FRAME_MS, windowFrames } from '../src/app/frameLoop';
import { manualFrames } from './appHarness';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('the page frame loop', () => {
  it('schedules nothing at all while no task is registered', () => {
    const frames = manualFrames();
    createFrameLoop(frames.source);
    expect(frames.pending.size).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('runs every task once per frame, with one frame count for all, and stops when the last leaves', () => {
    const frames = manualFrames();
    const loop = createFrameLoop(frames.source);
    const seen: Array<[string, number]> = [];
    const removeA = loop.add((_t, frame) => seen.push(['a', frame]));
    const removeB = loop.add((_t, frame) => seen.push(['b', frame]));
    expect(frames.pending.size).toBe(1);
    frames.deliver();
    frames.deliver();
    expect(seen).toEqual([
      ['a', 1],
      ['b', 1],
      ['a', 2],
      ['b', 2],
    ]);
    removeA();
    removeA();
    expect(loop.running).toBe(true);
    removeB();
    expect(loop.running).toBe(false);
    expect(frames.pending.size).toBe(0);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('a task may remove itself while the frame runs', () => {
    const frames = manualFrames();
    const loop = createFrameLoop(frames.source);
    const task = vi.fn(() => remove());
    const remove = loop.add(task);
    frames.deliver();
    frames.deliver();
    expect(task).toHaveBeenCalledTimes(1);
    expect(loop.running).toBe(false);
  });

  it('when frames stop coming (a window hidden mid-request) the watchdog runs the frame', () => {
    const frames = manualFrames();
    const loop = createFrameLoop(frames.source);
    const task = vi.fn();
    loop.add(task);
    vi.advanceTimersByTime(FRAME_FALLBACK_MS * 3);
    expect(task.mock.calls.length).toBeGreaterThanOrEqual(2);
  });

  it('a hidden page runs on a short timer instead of animation frames', () => {
    const frames = manualFrames();
    frames.hidden.value = true;
    const loop = createFrameLoop(frames.source);
    const task = vi.fn();
    loop.add(task);
    expect(frames.pending.size).toBe(0);
    vi.advanceTimersByTime(HIDDEN_FRAME_MS * 5);
    expect(task.mock.calls.length).toBeGreaterThanOrEqual(4);
  });

  it.each([
    ['shown, document visible', true, false, 'frames'],
    ['hidden by the host, document still visible', false, false, 'timer'],
    ['shown, document hidden', true, true, 'timer'],
  ])('a window %s runs on %s', (_what, shown, documentHidden, expected) => {
    const frames = manualFrames();
    frames.hidden.value = documentHidden;
    const windowShown = { value: shown };
    const loop = createFrameLoop(windowFrames(() => windowShown.value, frames.source));
    const task = vi.fn();
    loop.add(task);
    expect(frames.pending.size).toBe(expected === 'frames' ? 1 : 0);
    vi.advanceTimersByTime(HIDDEN_FRAME_MS * 5);
    if (expected === 'timer') expect(task.mock.calls.length).toBeGreaterThanOrEqual(4);
    else expect(task).not.toHaveBeenCalled();
  });

  it('a window hidden by the host switches to the timer from the next frame, and back when shown', () => {
    const frames = manualFrames();
    const windowShown = { value: true };
    const loop = createFrameLoop(windowFrames(() => windowShown.value, frames.source));
    const task = vi.fn();
    loop.add(task);
    windowShown.value = false;
    frames.deliver();
    expect(task).toHaveBeenCalledTimes(1);
    expect(frames.pending.size).toBe(0);
    vi.advanceTimersByTime(HIDDEN_FRAME_MS * 3);
    const onTimer = task.mock.calls.length;
    expect(onTimer).toBeGreaterThanOrEqual(3);
    windowShown.value = true;
    vi.advanceTimersByTime(HIDDEN_FRAME_MS);
    expect(frames.pending.size).toBe(1);
    frames.deliver();
    expect(task.mock.calls.length).toBeGreaterThan(onTimer);
  });

  it('a throwing task does not stop the others or the loop', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const frames = manualFrames();
    const loop = createFrameLoop(frames.source);
    loop.add(() => {
      throw new Error('boom');
    });
    const after = vi.fn();
    loop.add(after);
    frames.deliver();
    frames.deliver();
    expect(after).toHaveBeenCalledTimes(2);
  });
});
