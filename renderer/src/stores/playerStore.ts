import { createStore, type StoreApi } from 'zustand/vanilla';
import type { Bases } from '../config/stationDefaults';
import { nowPlayingUrlOf, pollIntervalOf, streamUrlOf, type ConfigState } from './configStore';
import { buildHistory, buildNowPlaying, type HistoryItem, type NowPlaying, type TimeFormatter } from './nowPlaying';
import { connectOutput, type AudioOutput } from './audioOutput';
import { createReconnector } from './reconnect';
import { createStallWatch } from './stallWatch';
import { readCappedJson } from '../app/cappedRead';
import { testTimings } from '../app/testTimings';
import { fillSyntheticSpectrum, SPECTRUM_LENGTH } from './spectrum';
import { readKey, writeKey, STORAGE_KEYS, type StorageSource } from './storage';

export const DEFAULT_VOLUME = 0.7;
export const DEFERRED_START_MS = 150;
export const ANALYSER_FFT_SIZE = 256;
export const ANALYSER_SMOOTHING = 0.8;
export const SLEEP_TICK_MS = 1000;

export const STREAM_FAILED_TEXT = 'Stream connection failed. Please try again.';
export const PLAY_FAILED_TEXT = 'Could not play stream. Check your connection.';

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

export interface SleepTimer {
  active: boolean;
  endTime: number | null;
  remainingSeconds: number;
}

export const IDLE_SLEEP_TIMER: SleepTimer = Object.freeze({ active: false, endTime: null, remainingSeconds: 0 });

export interface PlayerState {
  isPlaying: boolean;
  isLoading: boolean;
  isBuffering: boolean;
  volume: number;
  isMuted: boolean;
  error: string | null;
  audioElement: HTMLAudioElement | null;
  audioContext: AudioContext | null;
  analyser: AnalyserNode | null;
  frequencyData: Uint8Array | null;
  nowPlaying: NowPlaying | null;
  history: HistoryItem[];
  sleepTimer: SleepTimer;
  dndMode: boolean;
  /** Try the stream again by itself after it dropped (a stored preference, on unless switched off). */
  autoReconnect: boolean;
  /** When the next try of a dropped stream starts (ms since 1970), or null while none waits. */
  reconnectAt: number | null;
  /** Several polls in a row have failed: the record shown may be out of date. */
  nowPlayingStale: boolean;

  initAudio(): void;
  play(): void;
  pause(): void;
  togglePlay(): void;
  setVolume(volume: number): void;
  toggleMute(): void;
  cleanup(): void;
  fetchNowPlaying(): Promise<void>;
  getFrequencyData(): Uint8Array | null;
  setSleepTimer(minutes: number): void;
  cancelSleepTimer(): void;
  updateSleepTimer(): void;
  toggleDnd(): void;
  setAutoReconnect(on: boolean): void;
  /** The network is back or the machine woke: a reconnect waiting out its back-off tries now. */
  retryStreamNow(): void;
}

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

/** Leading decimal number of the stored text; unreadable or absent gives the default. */
export function parseStoredVolume(text: string | null): number {
  const parsed = Number.parseFloat(text ?? String(DEFAULT_VOLUME));
  if (Number.isNaN(parsed)) return DEFAULT_VOLUME;
  // The page never writes a value outside 0..1, and the media element refuses one.
  return Math.min(1, Math.max(0, parsed));
}

export function createPlayerStore(env: PlayerEnvironment): StoreApi<PlayerState> {
  let mediaSource: MediaElementAudioSourceNode | null = null;
  let output: AudioOutput | null = null;
  let pollTimer: ReturnType<typeof setInterval> | null = null;
  let pollInterval = 0;
  let stopConfigWatch: (() => void) | null = null;
  // One poll at a time, each with a time limit: hanging polls would otherwise pile up and take
  // every connection the engine allows to the station server, the stream's among them.
  let pollInFlight: Promise<void> | null = null;
  let failedPolls = 0;
  let sleepTicker: ReturnType<typeof setInterval> | null = null;
  // Each start or stop supersedes the play request before it; a superseded request's
  // rejection (the element's AbortError) must not mark the newer start as failed.
  let playGeneration = 0;
  // The listener's wish, as opposed to what the element reports: set by a start, cleared by a
  // pause (the listener's or the sleep timer's). Only a stream that fails while it is wanted
  // is tried again.
  let wanted = false;
  // Set while the element's source is emptied on purpose: the element then reports a failed
  // source, which is no failure of the stream.
  let emptied = false;

  const stopSleepTicker = () => {
    if (sleepTicker !== null) {
      clearInterval(sleepTicker);
      sleepTicker = null;
    }
  };

  return createStore<PlayerState>()((set, get) => {
    const buildGraph = (element: HTMLAudioElement) => {
      let context: AudioContext | null = null;
      try {
        context = env.createAudioContext();
        const analyser = context.createAnalyser();
        analyser.fftSize = ANALYSER_FFT_SIZE;
        analyser.smoothingTimeConstant = ANALYSER_SMOOTHING;
        // An element can feed only one source node for its whole life, so keep it.
        mediaSource ??= context.createMediaElementSource(element);
        mediaSource.connect(analyser);
        output = connectOutput(context, analyser, element);
        set({ audioContext: context, analyser, frequencyData: new Uint8Array(analyser.frequencyBinCount) });
      } catch (error) {
        console.warn('Web Audio API unavailable, using fallback animation:', error);
        if (context) context.close().catch(() => undefined);
        set({ frequencyData: new Uint8Array(SPECTRUM_LENGTH) });
      }
    };

    // A stopped player renders no sound, but a running audio graph keeps the sound thread busy
    // on silence (a steady share of a core in the tray). The next start resumes it; a start that
    // comes before the suspension has finished resumes it once it has.
    const suspendGraph = () => {
      const context = get().audioContext;
      if (!context || context.state !== 'running' || typeof context.suspend !== 'function') return;
      try {
        context.suspend().then(
          () => {
            if (wanted) context.resume().catch(() => undefined);
          },
          () => undefined,
        );
      } catch {
        // a graph that cannot be suspended keeps running, as before
      }
    };

    // Sets a new source with a fresh cache buster and asks the element to play; `busy` is what
    // the store shows meanwhile.
    const openStream = (element: HTMLAudioElement, busy: Partial<PlayerState>) => {
      const address = streamUrlOf(env.config.getState(), env.bases);
      console.info('[Radio] Playing stream:', address);
      set(busy);

      const generation = ++playGeneration;
      const failed = (error: unknown) => {
        if (generation !== playGeneration) return;
        console.error('Play error:', error);
        streamFailed(PLAY_FAILED_TEXT);
      };
      emptied = false;
      stallWatch.start();
      element.src = `${address}?ts=${env.now()}`;
      element.load();
      try {
        Promise.resolve(element.play()).catch(failed);
      } catch (error) {
        failed(error);
      }
    };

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

    const reconnector = createReconnector(
      () => {
        const element = get().audioElement;
        // The try is under way: the line says so until it plays or fails.
        if (wanted && element) openStream(element, { error: null, reconnectAt: env.now() });
      },
      {
        now: env.now,
        setTimeout: (run, ms) => {
          set({ reconnectAt: env.now() + ms });
          return setTimeout(run, ms);
        },
        clearTimeout: (h) => clearTimeout(h as number),
      },
    );

    // Closes the element's connection; the failed source it then reports is expected.
    const closeStream = (element: HTMLAudioElement) => {
      element.pause();
      emptied = true;
      // An empty source closes the stream; the next start opens it anew at the live point.
      element.src = '';
    };

    // While the listener wants sound its clock must move: a few seconds still shows the busy
    // mark, a long stillness is a dead connection, handled as a drop.
    const stallWatch = createStallWatch(
      () => get().audioElement?.currentTime ?? 0,
      {
        stalled: () => {
          if (wanted && !get().isBuffering) set({ isBuffering: true });
        },
        advanced: () => {
          if (wanted && get().isBuffering && !reconnector.active) set({ isBuffering: false });
        },
        dead: () => {
          const element = get().audioElement;
          if (!wanted || !element) return;
          console.warn('[Radio] No sound is coming: the stream connection is given up');
          closeStream(element);
          streamFailed(STREAM_FAILED_TEXT);
        },
      },
      {
        now: env.now,
        setInterval: (run, ms) => setInterval(run, ms),
        clearInterval: (h) => clearInterval(h as ReturnType<typeof setInterval>),
      },
    );

    // To the listener a drop looks like a long stall: still playing, busy, the control left
    // enabled so that a press pauses and ends the tries.
    const RECONNECTING: Partial<PlayerState> = { isPlaying: true, isLoading: false, isBuffering: true, error: null };

    /**
     * A failure of a wanted stream with the setting on: schedules the next try and returns
     * 'retrying', so the caller keeps the failure from the listener. When the tries are spent
     * it returns 'spent': the stream could not be reached.
     */
    const retryInstead = (): 'off' | 'retrying' | 'spent' => {
      if (!wanted || !get().autoReconnect) return 'off';
      stallWatch.stop();
      if (reconnector.failed()) {
        set(RECONNECTING);
        return 'retrying';
      }
      return 'spent';
    };

    /**
     * A wanted stream failed: tried again, or stopped with the text that says why. A stream
     * that never played since the press was not lost but never reached.
     */
    const streamFailed = (text: string) => {
      const neverPlayed = get().isLoading;
      const outcome = retryInstead();
      if (outcome === 'retrying') return;
      wanted = false;
      stallWatch.stop();
      set({
        isPlaying: false,
        isLoading: false,
        isBuffering: false,
        reconnectAt: null,
        error: outcome === 'spent' || neverPlayed ? PLAY_FAILED_TEXT : text,
      });
    };

    return {
      isPlaying: false,
      isLoading: false,
      isBuffering: false,
      volume: DEFAULT_VOLUME,
      isMuted: false,
      error: null,
      audioElement: null,
      audioContext: null,
      analyser: null,
      frequencyData: null,
      nowPlaying: null,
      history: [],
      sleepTimer: IDLE_SLEEP_TIMER,
      dndMode: false,
      // Absent means on: only the listener's explicit "off" is stored as such.
      autoReconnect: readKey(env.storage, STORAGE_KEYS.autoReconnect) !== '0',
      reconnectAt: null,
      nowPlayingStale: false,

      initAudio: () => {
        if (get().audioElement) return;
        const element = env.createAudio();
        element.preload = 'none';
        element.crossOrigin = 'anonymous';
        element.addEventListener('playing', () => {
          reconnector.stop();
          // The engine can leave a new audio graph suspended although it was asked to resume
          // at the start (seen under load): the sound and the spectrum would then stay silent
          // while the store says playing. Once the stream really plays, ask again.
          const context = get().audioContext;
          if (context && context.state === 'suspended') {
            try {
              context.resume().catch(() => undefined);
            } catch {
              // a refused resume is harmless: the element still plays
            }
          }
          set({ isPlaying: true, isLoading: false, isBuffering: false, error: null, reconnectAt: null });
        });
        element.addEventListener('pause', () => {
          // A stream that ends pauses the element first and ends in a second event, which
          // decides what shows: the tries, or stopped with the error. Until then nothing
          // flickers to stopped without a word.
          if (wanted && (element.ended || (get().autoReconnect && reconnector.active))) return;
          set({ isPlaying: false });
        });
        // The busy mark shows while the listener wants sound and none comes. The element's
        // "waiting" says so at once; that the sound is back only its clock tells reliably (after
        // a stall the engine sends no "canplay" or "playing"), so the stall watch clears it.
        element.addEventListener('waiting', () => {
          if (!wanted) return;
          stallWatch.rebase();
          set({ isBuffering: true });
        });
        // A failed element is not waiting for data any more: without clearing isBuffering, a
        // stream that stalls and then fails would keep the views' busy mark up indefinitely.
        // A source the player emptied itself (a pause, the sleep timer) is no failure.
        element.addEventListener('error', () => {
          if (!wanted || emptied) return;
          streamFailed(STREAM_FAILED_TEXT);
        });
        // A live stream has no end of its own: one that ends while wanted was cut by the station
        // or the network, and the listener is told so as for any other failure, not left with a
        // player that stopped by itself without a word.
        element.addEventListener('ended', () => {
          if (!wanted) return;
          streamFailed(STREAM_FAILED_TEXT);
        });

        element.volume = parseStoredVolume(readKey(env.storage, STORAGE_KEYS.volume));
        set({ audioElement: element, volume: element.volume });

        void get().fetchNowPlaying();
        schedulePoll();
        stopConfigWatch = env.config.subscribe(() => {
          if (pollTimer !== null) schedulePoll();
        });
      },

      play: () => {
        const element = get().audioElement;
        if (!element) {
          get().initAudio();
          setTimeout(() => get().play(), DEFERRED_START_MS);
          return;
        }
        if (!get().audioContext) buildGraph(element);
        const context = get().audioContext;
        if (context && context.state === 'suspended') {
          try {
            context.resume().catch(() => undefined);
          } catch {
            // a refused resume is harmless: the element still plays
          }
        }
        // A start by the listener begins afresh: a failure of it starts a new round of tries.
        reconnector.stop();
        wanted = true;
        openStream(element, { isLoading: true, error: null, reconnectAt: null });
      },

      pause: () => {
        playGeneration++;
        wanted = false;
        reconnector.stop();
        stallWatch.stop();
        const element = get().audioElement;
        if (element) closeStream(element);
        suspendGraph();
        // Nothing is wanted any more, so nothing is awaited: no busy mark, no tries.
        set({ isPlaying: false, isLoading: false, isBuffering: false, reconnectAt: null });
      },

      togglePlay: () => {
        if (get().isPlaying) get().pause();
        else get().play();
      },

      setVolume: (volume) => {
        if (typeof volume !== 'number' || Number.isNaN(volume)) return;
        const clamped = Math.min(1, Math.max(0, volume));
        const element = get().audioElement;
        if (element) element.volume = clamped;
        writeKey(env.storage, STORAGE_KEYS.volume, String(clamped));
        set({ volume: clamped, isMuted: clamped === 0 });
      },

      toggleMute: () => {
        const element = get().audioElement;
        if (!element) return;
        if (get().isMuted) {
          element.volume = get().volume === 0 ? DEFAULT_VOLUME : get().volume;
          set({ isMuted: false });
        } else {
          element.volume = 0;
          set({ isMuted: true });
        }
      },

      cleanup: () => {
        if (pollTimer !== null) {
          clearInterval(pollTimer);
          pollTimer = null;
        }
        stopConfigWatch?.();
        stopConfigWatch = null;
        stopSleepTicker();
        playGeneration++;
        wanted = false;
        reconnector.stop();
        stallWatch.stop();
        const element = get().audioElement;
        if (element) closeStream(element);
        const context = get().audioContext;
        if (context) {
          try {
            context.close().catch(() => undefined);
          } catch {
            // closing is best effort
          }
        }
        mediaSource = null;
        output?.detach();
        output = null;
        set({ audioContext: null, analyser: null, frequencyData: null });
      },

      // A call while a poll is under way joins it: the history view's refresh asks no second time.
      fetchNowPlaying: () => {
        pollInFlight ??= pollNowPlaying().finally(() => {
          pollInFlight = null;
        });
        return pollInFlight;
      },

      getFrequencyData: () => {
        const state = get();
        const buffer = state.frequencyData;
        if (!buffer) return null;
        if (!state.isPlaying) return buffer;
        if (state.analyser) state.analyser.getByteFrequencyData(buffer as Uint8Array<ArrayBuffer>);
        else fillSyntheticSpectrum(buffer, env.now() / 1000);
        return buffer;
      },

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

      toggleDnd: () => set({ dndMode: !get().dndMode }),

      retryStreamNow: () => {
        if (wanted) reconnector.retryNow();
      },

      setAutoReconnect: (on) => {
        // Both stored as such: a listener's "off" is kept, and a missing key means on.
        writeKey(env.storage, STORAGE_KEYS.autoReconnect, on ? '1' : '0');
        set({ autoReconnect: on });
        // Switched off during the tries: what the listener would have seen without them.
        if (!on && reconnector.active) {
          reconnector.stop();
          stallWatch.stop();
          wanted = false;
          set({ isPlaying: false, isLoading: false, isBuffering: false, reconnectAt: null, error: STREAM_FAILED_TEXT });
        }
      },
    };
  });
}
