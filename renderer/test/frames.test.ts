import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FRAME_FALLBACK_MS, HIDDEN_FRAME_MS, scheduleFrame, type FrameSource } from '../src/stores/frames';

/** Animation frames only when the test delivers them; timers from Vitest's fake clock. */
function fakeSource(hidden: { value: boolean }) {
  const frames = new Map<number, () => void>();
  let next = 1;
  const source: FrameSource = {
    isHidden: () => hidden.value,
    requestAnimationFrame: (cb) => {
      frames.set(next, cb);
      return next++;
    },
    cancelAnimationFrame: (id) => {
      frames.delete(id);
    },
    setTimeout: (cb, ms) => setTimeout(cb, ms) as unknown as number,
    clearTimeout: (id) => clearTimeout(id),
  };
  const deliverFrame = () => {
    const pending = [...frames.values()];
    frames.clear();
    for (const cb of pending) cb();
  };
  return { source, frames, deliverFrame };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('frame scheduling', () => {
  it('a visible page runs on the animation frame, and the backing timer is cleared', () => {
    const { source, deliverFrame } = fakeSource({ value: false });
    const callback = vi.fn();
    scheduleFrame(source, callback);
    expect(callback).not.toHaveBeenCalled();
    deliverFrame();
    expect(callback).toHaveBeenCalledTimes(1);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('a frame that never comes (window hidden meanwhile) is replaced by the timer, once', () => {
    const { source, frames, deliverFrame } = fakeSource({ value: false });
    const callback = vi.fn();
    scheduleFrame(source, callback);
    vi.advanceTimersByTime(FRAME_FALLBACK_MS - 1);
    expect(callback).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(callback).toHaveBeenCalledTimes(1);
    expect(frames.size).toBe(0);
    deliverFrame();
    expect(callback).toHaveBeenCalledTimes(1);
  });

  it('a hidden page runs on a short timer and requests no frame', () => {
    const { source, frames } = fakeSource({ value: true });
    const callback = vi.fn();
    scheduleFrame(source, callback);
    expect(frames.size).toBe(0);
    vi.advanceTimersByTime(HIDDEN_FRAME_MS);
    expect(callback).toHaveBeenCalledTimes(1);
  });

  it('a loop keeps exactly one pending run while visibility flips', () => {
    const hidden = { value: false };
    const { source, frames, deliverFrame } = fakeSource(hidden);
    let runs = 0;
    const loop = () => {
      runs++;
      scheduleFrame(source, loop);
    };
    loop();
    deliverFrame();
    expect(runs).toBe(2);
    hidden.value = true; // the pending frame is stranded, the backing timer takes over
    vi.advanceTimersByTime(FRAME_FALLBACK_MS);
    expect(runs).toBe(3);
    vi.advanceTimersByTime(HIDDEN_FRAME_MS * 10);
    expect(runs).toBe(13);
    expect(frames.size).toBe(0);
    hidden.value = false;
    vi.advanceTimersByTime(HIDDEN_FRAME_MS);
    expect(runs).toBe(14);
    expect(frames.size).toBe(1);
    expect(vi.getTimerCount()).toBe(1);
  });
});
