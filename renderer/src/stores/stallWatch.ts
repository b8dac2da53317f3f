// Whether sound is really coming, judged by the one thing that cannot lie about it: the
// element's playback time. A server that stops sending, a link that is gone while both ends
// keep the connection open, or bytes the decoder cannot use leave the element "playing" with
// no error and no end; only its clock stops.
import { testTimings } from '../app/testTimings';

/** How often the clock is read while the stream is wanted. */
export const STALL_CHECK_MS = 500;
/** Without progress this long the listener is shown that nothing comes. */
export const STALL_BUSY_MS = 2000;
/** Without progress this long the connection is given up as dropped. */
export const STALL_DEAD_MS = 15000;

export interface StallTimings {
  busyMs: number;
  deadMs: number;
}

export function stallTimings(): StallTimings {
  if (import.meta.env.VITE_LUMRA_TEST_HOOKS === '1') {
    return { busyMs: testTimings.stallBusyMs ?? STALL_BUSY_MS, deadMs: testTimings.stallDeadMs ?? STALL_DEAD_MS };
  }
  return { busyMs: STALL_BUSY_MS, deadMs: STALL_DEAD_MS };
}

export interface StallEvents {
  /** The clock has stood still for the busy time. */
  stalled(): void;
  /** The clock moved on (after a stall, or after the element said it was waiting). */
  advanced(): void;
  /** The clock has stood still for the dead time; the watch has stopped itself. */
  dead(): void;
}

export interface StallWatchTimers {
  now(): number;
  setInterval(run: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

export interface StallWatch {
  /** Watches from now on, as if the clock had just moved. */
  start(): void;
  stop(): void;
  /** The element said it waits for data: only progress from this point on counts. */
  rebase(): void;
  readonly running: boolean;
}

export function createStallWatch(
  readClock: () => number,
  events: StallEvents,
  timers: StallWatchTimers,
  timings: () => StallTimings = stallTimings,
): StallWatch {
  let handle: unknown = null;
  let lastClock = 0;
  let lastProgressAt = 0;
  let stalled = false;

  const stop = () => {
    if (handle !== null) timers.clearInterval(handle);
    handle = null;
    stalled = false;
  };

  const check = () => {
    const clock = readClock();
    const now = timers.now();
    if (clock > lastClock) {
      lastClock = clock;
      lastProgressAt = now;
      stalled = false;
      events.advanced();
      return;
    }
    // A new source starts its clock at zero again.
    if (clock < lastClock) lastClock = clock;
    const still = now - lastProgressAt;
    const { busyMs, deadMs } = timings();
    if (still >= deadMs) {
      stop();
      events.dead();
    } else if (still >= busyMs && !stalled) {
      stalled = true;
      events.stalled();
    }
  };

  return {
    start() {
      stop();
      lastClock = readClock();
      lastProgressAt = timers.now();
      handle = timers.setInterval(check, STALL_CHECK_MS);
    },
    stop,
    rebase() {
      lastClock = readClock();
    },
    get running() {
      return handle !== null;
    },
  };
}
