// The sleep timer: the player pauses by itself once the chosen minutes have passed.
import type { StateCreator } from 'zustand/vanilla';
import type { PlayerEnvironment, PlayerState } from '../playerStore';
import type { PlayerShared } from './shared';

export const SLEEP_TICK_MS = 1000;

export interface SleepTimer {
  active: boolean;
  endTime: number | null;
  remainingSeconds: number;
}

export const IDLE_SLEEP_TIMER: SleepTimer = Object.freeze({ active: false, endTime: null, remainingSeconds: 0 });

export interface SleepTimerSlice {
  sleepTimer: SleepTimer;

  setSleepTimer(minutes: number): void;
  cancelSleepTimer(): void;
  updateSleepTimer(): void;
}

export function createSleepTimerSlice(
  env: PlayerEnvironment,
  shared: PlayerShared,
): StateCreator<PlayerState, [], [], SleepTimerSlice> {
  return (set, get) => {
    let sleepTicker: ReturnType<typeof setInterval> | null = null;

    const stopSleepTicker = () => {
      if (sleepTicker !== null) {
        clearInterval(sleepTicker);
        sleepTicker = null;
      }
    };
    shared.sleepTicker = { stop: stopSleepTicker };

    return {
      sleepTimer: IDLE_SLEEP_TIMER,

      setSleepTimer: (minutes) => {
        stopSleepTicker();
        const endTime = env.now() + minutes * 60 * 1000;
        set({ sleepTimer: { active: true, endTime, remainingSeconds: minutes * 60 } });
        sleepTicker = setInterval(() => get().updateSleepTimer(), SLEEP_TICK_MS);
      },

      cancelSleepTimer: () => {
        stopSleepTicker();
        set({ sleepTimer: { active: false, endTime: null, remainingSeconds: 0 } });
      },

      // Worked out from the clock, never by counting ticks, so late ticks cannot stretch it.
      updateSleepTimer: () => {
        const { active, endTime } = get().sleepTimer;
        if (!active || endTime === null) return;
        const remaining = Math.max(0, Math.trunc((endTime - env.now()) / 1000));
        if (remaining === 0) {
          get().pause();
          get().cancelSleepTimer();
          return;
        }
        set({ sleepTimer: { active, endTime, remainingSeconds: remaining } });
      },
    };
  };
}
