// When to try the stream again after it dropped: quickly at first, for a blip, then at a
// steady pace, and not at all once the outage has lasted long enough that the listener is
// better told than kept waiting.
import { testTimings } from '../app/testTimings';

/** Waits before the first tries; every later try waits the last of them. */
export const RECONNECT_DELAYS_MS: readonly number[] = [2000, 4000, 8000, 16000, 30000];
/** No try is made later than this after the drop. */
export const RECONNECT_WINDOW_MS = 10 * 60 * 1000;

export interface ReconnectTimers {
  now(): number;
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface Reconnector {
  /**
   * The stream failed while it was wanted. Schedules the next try and returns true, or
   * returns false when the window is spent (the schedule is then over). A failure while a
   * try is already waiting changes nothing: one drop often reports itself twice.
   */
  failed(): boolean;
  /** Ends the schedule (a pause, the sleep timer, a start that worked, the setting off). */
  stop(): void;
  /**
   * A sign that the network is back: the waiting try is made now instead of at its time, and the
   * schedule goes on from there. False, and nothing done, when no try is waiting.
   */
  retryNow(): boolean;
  /** A try is waiting or under way. */
  readonly active: boolean;
}

/** The wait before try `attempt` (0 for the first try after the drop). */
export function reconnectDelay(attempt: number): number {
  const delays =
    import.meta.env.VITE_LUMRA_TEST_HOOKS === '1'
      ? (testTimings.reconnectDelaysMs ?? RECONNECT_DELAYS_MS)
      : RECONNECT_DELAYS_MS;
  return delays[Math.min(attempt, delays.length - 1)];
}

export const browserTimers: ReconnectTimers = {
  now: () => Date.now(),
  setTimeout: (run, ms) => setTimeout(run, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export function createReconnector(attempt: () => void, timers: ReconnectTimers = browserTimers): Reconnector {
  let droppedAt: number | null = null;
  let tries = 0;
  let waiting: unknown = null;

  const stop = () => {
    if (waiting !== null) timers.clearTimeout(waiting);
    waiting = null;
    droppedAt = null;
    tries = 0;
  };

  return {
    failed() {
      if (waiting !== null) return true;
      const now = timers.now();
      droppedAt ??= now;
      const delay = reconnectDelay(tries);
      if (now + delay - droppedAt > RECONNECT_WINDOW_MS) {
        stop();
        return false;
      }
      tries++;
      waiting = timers.setTimeout(() => {
        waiting = null;
        attempt();
      }, delay);
      return true;
    },
    stop,
    retryNow() {
      if (waiting === null) return false;
      timers.clearTimeout(waiting);
      waiting = null;
      attempt();
      return true;
    },
    get active() {
      return droppedAt !== null;
    },
  };
}
