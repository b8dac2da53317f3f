import { createStore, type StoreApi } from 'zustand/vanilla';
import type { ElectronAPI } from '../bridge/types';
import type { NowPlaying } from './nowPlaying';
import type { StreamNotice } from './streamNotice';
import { DEFAULT_VOLUME } from './playerStore';

/** The one word the mini window may send: the main window plays or stops. */
export const TOGGLE_PLAY = 'togglePlay';

/** The main window's playback as the mini window sees it, from the relayed snapshots. */
export interface MirroredFields {
  isPlaying: boolean;
  isLoading: boolean;
  isBuffering: boolean;
  volume: number;
  isMuted: boolean;
  nowPlaying: NowPlaying | null;
  /** Why the main window has no sound, if it says so. */
  notice: StreamNotice | null;
}

export interface MirrorState extends MirroredFields {
  /** The relayed spectrum; filled in place by the receiver while the stream plays. */
  frequencyData: Uint8Array | null;
  /** Asks the main window to play or stop; the change comes back as a snapshot. */
  togglePlay(): void;
}

export const MIRROR_DEFAULTS: MirroredFields = Object.freeze({
  isPlaying: false,
  isLoading: false,
  isBuffering: false,
  volume: DEFAULT_VOLUME,
  isMuted: false,
  nowPlaying: null,
  notice: null,
});

/** The mini window's store: it holds no audio and reaches the stream only through the main window. */
export function createMirrorStore(bridge: ElectronAPI): StoreApi<MirrorState> {
  return createStore<MirrorState>()(() => ({
    ...MIRROR_DEFAULTS,
    frequencyData: null,
    togglePlay: () => {
      // a lost command word is not repeated; the press simply has no effect
      bridge.sendRadioCommand(TOGGLE_PLAY).catch(() => undefined);
    },
  }));
}
