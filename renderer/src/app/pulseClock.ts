import type { StoreApi } from 'zustand/vanilla';
import type { PresenceState } from '../stores/presenceStore';

/**
 * The live dots pulse on a timer of a few steps a second instead of a style animation. In a
 * web view that draws without compositing (software rendering), a style animation repaints
 * and uploads the window at the display's frame rate; two dots that way cost a fifth of a core
 * while the player sits stopped. Five steps a second still read as a pulse.
 */
export const PULSE_STEP_MS = 200;
/** One pulse: bright, dim at the half, bright again. */
export const PULSE_PERIOD_MS = 2000;

/** The dot's opacity at `now` (ms): 1 at the start of a period, `low` at its middle. */
export function pulseOpacity(now: number, low: number): number {
  const phase = (((now % PULSE_PERIOD_MS) + PULSE_PERIOD_MS) % PULSE_PERIOD_MS) / PULSE_PERIOD_MS;
  const wave = (1 + Math.cos(2 * Math.PI * phase)) / 2;
  return low + (1 - low) * wave;
}

export interface PulseClock {
  /** Pulses the element's opacity down to `low` and back until the returned function is called. */
  add(element: HTMLElement, low: number): () => void;
}

export interface PulseTimers {
  now(): number;
  setInterval(run: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

export const browserPulseTimers: PulseTimers = {
  now: () => performance.now(),
  setInterval: (run, ms) => setInterval(run, ms),
  clearInterval: (handle) => clearInterval(handle as ReturnType<typeof setInterval>),
};

/** Whether the desktop asks for less motion, and word when that changes. */
export interface MotionPreference {
  reduced(): boolean;
  subscribe(listener: () => void): () => void;
}

/** A desktop that never asks for less motion. */
export const fullMotion: MotionPreference = { reduced: () => false, subscribe: () => () => undefined };

/** The page's `prefers-reduced-motion` query (GTK's animations setting, on GTK desktops). */
export function mediaMotionPreference(win: Window): MotionPreference {
  if (typeof win.matchMedia !== 'function') return fullMotion;
  const query = win.matchMedia('(prefers-reduced-motion: reduce)');
  if (!query || typeof query.addEventListener !== 'function') return fullMotion;
  return {
    reduced: () => query.matches,
    subscribe(listener) {
      query.addEventListener('change', listener);
      return () => query.removeEventListener('change', listener);
    },
  };
}

/**
 * One timer for every dot of the page; it runs only while a dot exists, the window is seen and
 * the desktop has not asked for less motion. Asked for less, the dots stand at full brightness.
 */
export function createPulseClock(
  presence: StoreApi<PresenceState>,
  timers: PulseTimers = browserPulseTimers,
  motion: MotionPreference = fullMotion,
): PulseClock {
  const dots = new Map<HTMLElement, number>();
  let handle: unknown = null;
  let unsubscribe: (() => void) | null = null;

  const step = () => {
    const now = timers.now();
    for (const [element, low] of dots) element.style.opacity = pulseOpacity(now, low).toFixed(2);
  };
  const update = () => {
    const reduced = motion.reduced();
    if (reduced) for (const element of dots.keys()) element.style.removeProperty('opacity');
    const wanted = dots.size > 0 && presence.getState().selfShown && !reduced;
    if (wanted && handle === null) {
      step();
      handle = timers.setInterval(step, PULSE_STEP_MS);
    } else if (!wanted && handle !== null) {
      timers.clearInterval(handle);
      handle = null;
    }
  };

  return {
    add(element, low) {
      dots.set(element, low);
      if (unsubscribe === null) {
        const stopPresence = presence.subscribe(update);
        const stopMotion = motion.subscribe(update);
        unsubscribe = () => {
          stopPresence();
          stopMotion();
        };
      }
      update();
      return () => {
        if (!dots.delete(element)) return;
        element.style.removeProperty('opacity');
        if (dots.size === 0 && unsubscribe !== null) {
          unsubscribe();
          unsubscribe = null;
        }
        update();
      };
    },
  };
}
