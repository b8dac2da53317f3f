// A wanted stream that drops or goes still is tried again by itself, on the reconnector's
// schedule, until it plays, the tries are spent, or the listener stops it.
import type { StateCreator } from 'zustand/vanilla';
import { createReconnector } from '../reconnect';
import { createStallWatch } from '../stallWatch';
import { readKey, writeKey, STORAGE_KEYS } from '../storage';
import type { PlayerEnvironment, PlayerState } from '../playerStore';
import { PLAY_FAILED_TEXT, STREAM_FAILED_TEXT } from './playback';
import type { PlayerShared } from './shared';

export interface ReconnectingSlice {
  /** Try the stream again by itself after it dropped (a stored preference, on unless switched off). */
  autoReconnect: boolean;
  /** When the next try of a dropped stream starts (ms since 1970), or null while none waits. */
  reconnectAt: number | null;

  setAutoReconnect(on: boolean): void;
  /** The network is back or the machine woke: a reconnect waiting out its back-off tries now. */
  retryStreamNow(): void;
}

// To the listener a drop looks like a long stall: still playing, busy, the control left enabled
// so that a press pauses and ends the tries.
const RECONNECTING: Partial<PlayerState> = { isPlaying: true, isLoading: false, isBuffering: true, error: null };

export function createReconnectingSlice(
  env: PlayerEnvironment,
  shared: PlayerShared,
): StateCreator<PlayerState, [], [], ReconnectingSlice> {
  return (set, get) => {
    const reconnector = createReconnector(
      () => {
        const element = get().audioElement;
        // The try is under way: the line says so until it plays or fails.
        if (shared.wanted && element) shared.stream.open(element, { error: null, reconnectAt: env.now() });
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

    // While the listener wants sound its clock must move: a few seconds still shows the busy
    // mark, a long stillness is a dead connection, handled as a drop.
    const stallWatch = createStallWatch(
      () => get().audioElement?.currentTime ?? 0,
      {
        stalled: () => {
          if (shared.wanted && !get().isBuffering) set({ isBuffering: true });
        },
        advanced: () => {
          if (shared.wanted && get().isBuffering && !reconnector.active) set({ isBuffering: false });
        },
        dead: () => {
          const element = get().audioElement;
          if (!shared.wanted || !element) return;
          console.warn('[Radio] No sound is coming: the stream connection is given up');
          shared.stream.close(element);
          streamFailed(STREAM_FAILED_TEXT);
        },
      },
      {
        now: env.now,
        setInterval: (run, ms) => setInterval(run, ms),
        clearInterval: (h) => clearInterval(h as ReturnType<typeof setInterval>),
      },
    );

    /**
     * A failure of a wanted stream with the setting on: schedules the next try and returns
     * 'retrying', so the caller keeps the failure from the listener. When the tries are spent
     * it returns 'spent': the stream could not be reached.
     */
    const retryInstead = (): 'off' | 'retrying' | 'spent' => {
      if (!shared.wanted || !get().autoReconnect) return 'off';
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
      shared.wanted = false;
      stallWatch.stop();
      set({
        isPlaying: false,
        isLoading: false,
        isBuffering: false,
        reconnectAt: null,
        error: outcome === 'spent' || neverPlayed ? PLAY_FAILED_TEXT : text,
      });
    };

    shared.recovery = {
      opened: () => stallWatch.start(),
      waiting: () => stallWatch.rebase(),
      playing: () => reconnector.stop(),
      failed: streamFailed,
      stop: () => {
        reconnector.stop();
        stallWatch.stop();
      },
      retrying: () => reconnector.active,
    };

    return {
      // Absent means on: only the listener's explicit "off" is stored as such.
      autoReconnect: readKey(env.storage, STORAGE_KEYS.autoReconnect) !== '0',
      reconnectAt: null,

      retryStreamNow: () => {
        if (shared.wanted) reconnector.retryNow();
      },

      setAutoReconnect: (on) => {
        // Both stored as such: a listener's "off" is kept, and a missing key means on.
        writeKey(env.storage, STORAGE_KEYS.autoReconnect, on ? '1' : '0');
        set({ autoReconnect: on });
        // Switched off during the tries: what the listener would have seen without them.
        if (!on && reconnector.active) {
          reconnector.stop();
          stallWatch.stop();
          shared.wanted = false;
          set({ isPlaying: false, isLoading: false, isBuffering: false, reconnectAt: null, error: STREAM_FAILED_TEXT });
        }
      },
    };
  };
}
