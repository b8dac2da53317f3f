// The element and its audio graph (analyser, then the gain stage of what is heard): starting
// and stopping the stream, the volume, the spectrum.
import type { StateCreator } from 'zustand/vanilla';
import { connectOutput, type AudioOutput } from '../audioOutput';
import { streamUrlOf } from '../configStore';
import { fillSyntheticSpectrum, SPECTRUM_LENGTH } from '../spectrum';
import { readKey, writeKey, STORAGE_KEYS } from '../storage';
import type { PlayerEnvironment, PlayerState } from '../playerStore';
import type { PlayerShared } from './shared';

export const DEFAULT_VOLUME = 0.7;
export const DEFERRED_START_MS = 150;
export const ANALYSER_FFT_SIZE = 256;
export const ANALYSER_SMOOTHING = 0.8;

export const STREAM_FAILED_TEXT = 'Stream connection failed. Please try again.';
export const PLAY_FAILED_TEXT = 'Could not play stream. Check your connection.';

export interface PlaybackSlice {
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

  initAudio(): void;
  play(): void;
  pause(): void;
  togglePlay(): void;
  setVolume(volume: number): void;
  toggleMute(): void;
  cleanup(): void;
  getFrequencyData(): Uint8Array | null;
}

/** Leading decimal number of the stored text; unreadable or absent gives the default. */
export function parseStoredVolume(text: string | null): number {
  const parsed = Number.parseFloat(text ?? String(DEFAULT_VOLUME));
  if (Number.isNaN(parsed)) return DEFAULT_VOLUME;
  // The page never writes a value outside 0..1, and the media element refuses one.
  return Math.min(1, Math.max(0, parsed));
}

export function createPlaybackSlice(
  env: PlayerEnvironment,
  shared: PlayerShared,
): StateCreator<PlayerState, [], [], PlaybackSlice> {
  return (set, get) => {
    let mediaSource: MediaElementAudioSourceNode | null = null;
    let output: AudioOutput | null = null;
    // Set while the element's source is emptied on purpose: the element then reports a failed
    // source, which is no failure of the stream.
    let emptied = false;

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
            if (shared.wanted) context.resume().catch(() => undefined);
          },
          () => undefined,
        );
      } catch {
        // a graph that cannot be suspended keeps running, as before
      }
    };

    shared.stream = {
      open: (element, busy) => {
        const address = streamUrlOf(env.config.getState(), env.bases);
        console.info('[Radio] Playing stream:', address);
        set(busy);

        const generation = ++shared.playGeneration;
        const failed = (error: unknown) => {
          if (generation !== shared.playGeneration) return;
          console.error('Play error:', error);
          shared.recovery.failed(PLAY_FAILED_TEXT);
        };
        emptied = false;
        shared.recovery.opened();
        element.src = `${address}?ts=${env.now()}`;
        element.load();
        try {
          Promise.resolve(element.play()).catch(failed);
        } catch (error) {
          failed(error);
        }
      },
      close: (element) => {
        element.pause();
        emptied = true;
        // An empty source closes the stream; the next start opens it anew at the live point.
        element.src = '';
      },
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

      initAudio: () => {
        if (get().audioElement) return;
        const element = env.createAudio();
        element.preload = 'none';
        element.crossOrigin = 'anonymous';
        element.addEventListener('playing', () => {
          shared.recovery.playing();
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
          if (shared.wanted && (element.ended || (get().autoReconnect && shared.recovery.retrying()))) return;
          set({ isPlaying: false });
        });
        // The busy mark shows while the listener wants sound and none comes. The element's
        // "waiting" says so at once; that the sound is back only its clock tells reliably (after
        // a stall the engine sends no "canplay" or "playing"), so the stall watch clears it.
        element.addEventListener('waiting', () => {
          if (!shared.wanted) return;
          shared.recovery.waiting();
          set({ isBuffering: true });
        });
        // A failed element is not waiting for data any more: without clearing isBuffering, a
        // stream that stalls and then fails would keep the views' busy mark up indefinitely.
        // A source the player emptied itself (a pause, the sleep timer) is no failure.
        element.addEventListener('error', () => {
          if (!shared.wanted || emptied) return;
          shared.recovery.failed(STREAM_FAILED_TEXT);
        });
        // A live stream has no end of its own: one that ends while wanted was cut by the station
        // or the network, and the listener is told so as for any other failure, not left with a
        // player that stopped by itself without a word.
        element.addEventListener('ended', () => {
          if (!shared.wanted) return;
          shared.recovery.failed(STREAM_FAILED_TEXT);
        });

        element.volume = parseStoredVolume(readKey(env.storage, STORAGE_KEYS.volume));
        set({ audioElement: element, volume: element.volume });

        shared.poll.start();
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
        shared.recovery.stop();
        shared.wanted = true;
        shared.stream.open(element, { isLoading: true, error: null, reconnectAt: null });
      },

      pause: () => {
        shared.playGeneration++;
        shared.wanted = false;
        shared.recovery.stop();
        const element = get().audioElement;
        if (element) shared.stream.close(element);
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
        shared.poll.stop();
        shared.sleepTicker.stop();
        shared.playGeneration++;
        shared.wanted = false;
        shared.recovery.stop();
        const element = get().audioElement;
        if (element) shared.stream.close(element);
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

      getFrequencyData: () => {
        const state = get();
        const buffer = state.frequencyData;
        if (!buffer) return null;
        if (!state.isPlaying) return buffer;
        if (state.analyser) state.analyser.getByteFrequencyData(buffer as Uint8Array<ArrayBuffer>);
        else fillSyntheticSpectrum(buffer, env.now() / 1000);
        return buffer;
      },
    };
  };
}
