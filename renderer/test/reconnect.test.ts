import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { RECONNECT_WINDOW_MS, createReconnector, reconnectDelay } from '../src/stores/reconnect';

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-06-01T20:00:00Z'));
});

afterEach(() => {
  vi.useRealTimers();
});

/** A schedule whose every try fails at once, as a station that refuses does. */
function alwaysFailing() {
  const tries: number[] = [];
  const start = Date.now();
  let gaveUp: number | null = null;
  const reconnector = createReconnector(() => {
    tries.push((Date.now() - start) / 1000);
    if (!reconnector.failed()) gaveUp = (Date.now() - start) / 1000;
  });
  return { reconnector, tries, gaveUp: () => gaveUp };
}

describe('retry schedule', () => {
  it.each([
    [0, 2000],
    [1, 4000],
    [2, 8000],
    [3, 16000],
    [4, 30000],
    [5, 30000],
    [40, 30000],
  ])('try %i waits %i ms', (attempt, ms) => {
    expect(reconnectDelay(attempt)).toBe(ms);
  });

  it('tries after 2, 4, 8, 16 and 30 seconds, then every 30, never later than 10 minutes after the drop', async () => {
    const s = alwaysFailing();
    expect(s.reconnector.failed()).toBe(true);
    await vi.advanceTimersByTimeAsync(RECONNECT_WINDOW_MS + 120_000);
    const steady = Array.from({ length: 19 }, (_, i) => 60 + 30 * i);
    expect(s.tries).toEqual([2, 6, 14, 30, ...steady]);
    expect(s.tries.at(-1)).toBe(600);
    expect(s.gaveUp()).toBe(600);
    expect(s.reconnector.active).toBe(false);
  });

  it('makes no try before its time', async () => {
    const s = alwaysFailing();
    s.reconnector.failed();
    await vi.advanceTimersByTimeAsync(1999);
    expect(s.tries).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(s.tries).toEqual([2]);
  });

  it('a second report of the same failure schedules nothing more', async () => {
    const attempt = vi.fn();
    const r = createReconnector(attempt);
    expect(r.failed()).toBe(true);
    expect(r.failed()).toBe(true);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(attempt).toHaveBeenCalledTimes(1);
  });

  it('stop cancels the waiting try and the next failure starts the schedule from the beginning', async () => {
    const attempt = vi.fn();
    const r = createReconnector(attempt);
    r.failed();
    await vi.advanceTimersByTimeAsync(2000);
    r.failed();
    expect(r.active).toBe(true);
    r.stop();
    expect(r.active).toBe(false);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(attempt).toHaveBeenCalledTimes(1);
    r.failed();
    await vi.advanceTimersByTimeAsync(1999);
    expect(attempt).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(attempt).toHaveBeenCalledTimes(2);
  });

  it('counts the ten minutes from the drop, also when the tries themselves take long', async () => {
    // Each try hangs for a minute before it fails: the waits still end at the window.
    const tries: number[] = [];
    const start = Date.now();
    const r = createReconnector(() => {
      tries.push((Date.now() - start) / 1000);
      setTimeout(() => r.failed(), 60_000);
    });
    r.failed();
    await vi.advanceTimersByTimeAsync(RECONNECT_WINDOW_MS * 2);
    expect(tries).toEqual([2, 66, 134, 210, 300, 390, 480, 570]);
    expect(r.active).toBe(false);
  });
});
