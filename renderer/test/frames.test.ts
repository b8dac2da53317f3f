import { describe, expect, it, vi } from 'vitest';
import { HIDDEN_FRAME_MS, scheduleFrame, type FrameSource } from '../src/stores/frames';

function source(hidden: boolean) {
  return {
    isHidden: () => hidden,
    requestAnimationFrame: vi.fn(),
    setTimeout: vi.fn(),
  } satisfies FrameSource;
}

describe('frame scheduling', () => {
  it.each([
    [false, 'requestAnimationFrame'],
    [true, 'setTimeout'],
  ] as const)('a page hidden=%s schedules with %s, exactly once', (hidden, used) => {
    const s = source(hidden);
    const callback = vi.fn();
    scheduleFrame(s, callback);
    const other = used === 'setTimeout' ? 'requestAnimationFrame' : 'setTimeout';
    expect(s[used]).toHaveBeenCalledTimes(1);
    expect(s[used].mock.calls[0][0]).toBe(callback);
    expect(s[other]).not.toHaveBeenCalled();
    if (hidden) expect(s.setTimeout.mock.calls[0][1]).toBe(HIDDEN_FRAME_MS);
  });

  it('keeps one pending run per loop when visibility flips', () => {
    vi.useFakeTimers();
    try {
      let hidden = false;
      const frames: Array<() => void> = [];
      const s: FrameSource = {
        isHidden: () => hidden,
        requestAnimationFrame: (cb) => frames.push(cb),
        setTimeout: (cb, ms) => setTimeout(cb, ms),
      };
      let runs = 0;
      const loop = () => {
        runs++;
        scheduleFrame(s, loop);
      };
      loop();
      hidden = true;
      frames.shift()!();
      expect(frames).toHaveLength(0);
      vi.advanceTimersByTime(HIDDEN_FRAME_MS * 10);
      expect(runs).toBe(12);
      hidden = false;
      vi.advanceTimersByTime(HIDDEN_FRAME_MS);
      vi.advanceTimersByTime(HIDDEN_FRAME_MS * 10);
      expect(runs).toBe(13);
      expect(frames).toHaveLength(1);
    } finally {
      vi.useRealTimers();
    }
  });
});
