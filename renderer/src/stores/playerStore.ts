// The player's one store, composed of slices that each hold one concern: the element and its
// graph, reconnecting (with the stall watch), the now-playing poll, the sleep timer and Do Not
// Disturb. What several of them read and change lives in one shared part, never in globals.
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { Bases } from '../config/stationDefaults';
import type { ConfigState } from './configStore';
import type { TimeFormatter } from './nowPlaying';
import type { StorageSource } from './storage';
import { createDndSlice, type DndSlice } from './player/dnd';
import { createNowPlayingPollSlice, type NowPlayingPollSlice } from './player/nowPlayingPoll';
import { createPlaybackSlice, type PlaybackSlice } from './player/playback';
import { createReconnectingSlice, type ReconnectingSlice } from './player/reconnecting';
import { createPlayerShared } from './player/shared';
import { createSleepTimerSlice, type SleepTimerSlice } from './player/sleepTimer';

export {
  ANALYSER_FFT_SIZE,
  ANALYSER_SMOOTHING,
  DEFAULT_VOLUME,
  DEFERRED_START_MS,
  parseStoredVolume,
  PLAY_FAILED_TEXT,
  STREAM_FAILED_TEXT,
} from './player/playback';
export { NOW_PLAYING_TIMEOUT_MS, nowPlayingTimeout, STALE_AFTER_FAILED_POLLS } from './player/nowPlayingPoll';
export { IDLE_SLEEP_TIMER, SLEEP_TICK_MS, type SleepTimer } from './player/sleepTimer';

export interface PlayerState extends PlaybackSlice, ReconnectingSlice, NowPlayingPollSlice, SleepTimerSlice, DndSlice {}

export interface PlayerEnvironment {
  bases: Bases;
  config: StoreApi<ConfigState>;
  storage: StorageSource;
  now(): number;
  createAudio(): HTMLAudioElement;
  /** Throws when Web Audio is unavailable. */
  createAudioContext(): AudioContext;
  fetch(url: string, init?: { signal?: AbortSignal }): Promise<Response>;
  formatTime: TimeFormatter;
}

export function createPlayerStore(env: PlayerEnvironment): StoreApi<PlayerState> {
  const shared = createPlayerShared();
  return createStore<PlayerState>()((...store) => ({
    ...createPlaybackSlice(env, shared)(...store),
    ...createReconnectingSlice(env, shared)(...store),
    ...createNowPlayingPollSlice(env, shared)(...store),
    ...createSleepTimerSlice(env, shared)(...store),
    ...createDndSlice(...store),
  }));
}
