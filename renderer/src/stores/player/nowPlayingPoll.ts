// The song on air and the history, asked of the station at the configured interval while the
// element lives.
import type { StateCreator } from 'zustand/vanilla';
import { readCappedJson } from '../../app/cappedRead';
import { testTimings } from '../../app/testTimings';
import { nowPlayingUrlOf, pollIntervalOf } from '../configStore';
import { buildHistory, buildNowPlaying, type HistoryItem, type NowPlaying } from '../nowPlaying';
import type { PlayerEnvironment, PlayerState } from '../playerStore';
import type { PlayerShared } from './shared';

/** A poll gets at most this long, and never more than half the interval, for its whole answer. */
export const NOW_PLAYING_TIMEOUT_MS = 5000;
/** After this many failed polls in a row the shown song may be out of date, and is said to be. */
export const STALE_AFTER_FAILED_POLLS = 3;

export function nowPlayingTimeout(interval: number): number {
  // A test's own limit is taken as it is, so that it can also stand aside.
  if (import.meta.env.VITE_LUMRA_TEST_HOOKS === '1' && testTimings.nowPlayingTimeoutMs !== undefined) {
    return testTimings.nowPlayingTimeoutMs;
  }
  return Math.min(NOW_PLAYING_TIMEOUT_MS, Math.max(1, Math.floor(interval / 2)));
}

export interface NowPlayingPollSlice {
  nowPlaying: NowPlaying | null;
  history: HistoryItem[];
  /** Several polls in a row have failed: the record shown may be out of date. */
  nowPlayingStale: boolean;

  fetchNowPlaying(): Promise<void>;
}

export function createNowPlayingPollSlice(
  env: PlayerEnvironment,
  shared: PlayerShared,
): StateCreator<PlayerState, [], [], NowPlayingPollSlice> {
  return (set, get) => {
    let pollTimer: ReturnType<typeof setInterval> | null = null;
    let pollInterval = 0;
    let stopConfigWatch: (() => void) | null = null;
    // One poll at a time, each with a time limit: hanging polls would otherwise pile up and take
    // every connection the engine allows to the station server, the stream's among them.
    let pollInFlight: Promise<void> | null = null;
    let failedPolls = 0;

    // The remote configuration usually arrives after the poll has started: its interval takes
    // over then, and the poll is started anew only when the interval changes.
    const schedulePoll = () => {
      const interval = pollIntervalOf(env.config.getState());
      if (pollTimer !== null && interval === pollInterval) return;
      if (pollTimer !== null) clearInterval(pollTimer);
      pollInterval = interval;
      pollTimer = setInterval(() => void get().fetchNowPlaying(), interval);
    };

    const pollFailed = () => {
      failedPolls++;
      if (failedPolls >= STALE_AFTER_FAILED_POLLS && get().nowPlaying && !get().nowPlayingStale) {
        set({ nowPlayingStale: true });
      }
    };

    // Fails, keeping the last record, on an error status, no answer in time, a body past the
    // cap or one that is not a now-playing document.
    const pollNowPlaying = async () => {
      const address = nowPlayingUrlOf(env.config.getState(), env.bases);
      const limit = nowPlayingTimeout(pollIntervalOf(env.config.getState()));
      const controller = new AbortController();
      const timer = setTimeout(() => controller.abort(new Error(`no answer within ${limit} ms`)), limit);
      try {
        const response = await env.fetch(address, { signal: controller.signal });
        if (!response.ok) {
          controller.abort();
          pollFailed();
          return;
        }
        const body = await readCappedJson(response);
        const nowPlaying = buildNowPlaying(body);
        const history = buildHistory(body, env.formatTime);
        failedPolls = 0;
        set({ nowPlaying, history, nowPlayingStale: false });
      } catch (error) {
        // A read cut short leaves the request open until it is aborted.
        controller.abort();
        console.warn('Now playing fetch failed:', error);
        pollFailed();
      } finally {
        clearTimeout(timer);
      }
    };

    shared.poll = {
      start: () => {
        void get().fetchNowPlaying();
        schedulePoll();
        stopConfigWatch = env.config.subscribe(() => {
          if (pollTimer !== null) schedulePoll();
        });
      },
      stop: () => {
        if (pollTimer !== null) {
          clearInterval(pollTimer);
          pollTimer = null;
        }
        stopConfigWatch?.();
        stopConfigWatch = null;
      },
    };

    return {
      nowPlaying: null,
      history: [],
      nowPlayingStale: false,

      // A call while a poll is under way joins it: the history view's refresh asks no second time.
      fetchNowPlaying: () => {
        pollInFlight ??= pollNowPlaying().finally(() => {
          pollInFlight = null;
        });
        return pollInFlight;
      },
    };
  };
}
