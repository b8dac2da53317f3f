import type { StoreApi } from 'zustand/vanilla';
import type { ElectronAPI } from '../bridge/types';
import { MIRROR_DEFAULTS, TOGGLE_PLAY, type MirroredFields, type MirrorState } from '../stores/mirrorStore';
import { PLAY_FAILED_TEXT, STREAM_FAILED_TEXT, type PlayerState } from '../stores/playerStore';
import { NOTICE_WORDS, streamNoticeOf, type StreamNotice } from '../stores/streamNotice';
import { toNowPlaying } from '../stores/nowPlaying';

export { TOGGLE_PLAY };

// The host's media controls set the volume with "setVolume:<number>". A relayed word can come
// from any window of the page, so only a plain decimal from 0 to 1 is taken; anything else
// (an exponent, a sign, blanks, NaN, a second number) is ignored like an unknown word.
const SET_VOLUME = /^setVolume:([01](?:\.\d{1,16})?)$/;

/** The volume a "setVolume:<number>" word names, or null when the word is not one. */
export function parseVolumeWord(word: unknown): number | null {
  if (typeof word !== 'string') return null;
  const match = SET_VOLUME.exec(word);
  if (!match) return null;
  const volume = Number(match[1]);
  return Number.isFinite(volume) && volume >= 0 && volume <= 1 ? volume : null;
}

/** The radio state snapshot, members (and the now-playing members) in their fixed order. */
export function buildSnapshot(state: PlayerState): string {
  const np = state.nowPlaying;
  return JSON.stringify({
    isPlaying: state.isPlaying,
    isLoading: state.isLoading,
    isBuffering: state.isBuffering,
    volume: state.volume,
    isMuted: state.isMuted,
    nowPlaying: np
      ? {
          title: np.title,
          artist: np.artist,
          album: np.album,
          artUrl: np.artUrl,
          isLive: np.isLive,
          listeners: np.listeners,
          stationName: np.stationName,
        }
      : null,
    notice: streamNoticeOf(state, STREAM_FAILED_TEXT, PLAY_FAILED_TEXT),
  });
}

const isNotice = (value: unknown): value is StreamNotice =>
  typeof value === 'string' && Object.prototype.hasOwnProperty.call(NOTICE_WORDS, value);

/** The mirrored fields of a snapshot text, or null when the text is to be dropped. */
export function parseSnapshot(payload: unknown): MirroredFields | null {
  let value: unknown;
  try {
    value = JSON.parse(String(payload));
  } catch {
    return null;
  }
  if (value === null) return null;
  const record = (typeof value === 'object' ? value : {}) as Record<string, unknown>;
  return {
    isPlaying: (record.isPlaying ?? MIRROR_DEFAULTS.isPlaying) as boolean,
    isLoading: (record.isLoading ?? MIRROR_DEFAULTS.isLoading) as boolean,
    isBuffering: (record.isBuffering ?? MIRROR_DEFAULTS.isBuffering) as boolean,
    volume: (record.volume ?? MIRROR_DEFAULTS.volume) as number,
    isMuted: (record.isMuted ?? MIRROR_DEFAULTS.isMuted) as boolean,
    nowPlaying: toNowPlaying(record.nowPlaying),
    notice: isNotice(record.notice) ? record.notice : null,
  };
}

export function wireMainWindow(player: StoreApi<PlayerState>, bridge: ElectronAPI): () => void {
  player.getState().initAudio();

  // Sent without waiting; a lost snapshot is replaced by the next store update's.
  const broadcast = () => bridge.broadcastRadioState(buildSnapshot(player.getState()));
  const unsubscribe = player.subscribe(broadcast);
  void bridge.onRadioExecute((word) => {
    if (word === TOGGLE_PLAY) {
      player.getState().togglePlay();
      return;
    }
    const volume = parseVolumeWord(word);
    if (volume !== null) player.getState().setVolume(volume);
  });
  void bridge.onRadioRequestState(() => broadcast());

  return () => {
    player.getState().cleanup();
    unsubscribe();
    bridge.offRadioListeners();
  };
}

export function wireMiniWindow(mirror: StoreApi<MirrorState>, bridge: ElectronAPI): () => void {
  let mirrored = false;
  const subscribed = bridge.onRadioState((payload) => {
    const fields = parseSnapshot(payload);
    if (!fields) return;
    mirrored = true;
    mirror.setState(fields);
  });
  // a lost request is not repeated beyond the one below
  const request = () => void bridge.requestRadioState().catch(() => undefined);
  // Sent before the subscription is confirmed, so the answer can arrive before this window
  // listens. Ask once more when the listener is in place and nothing has been mirrored yet;
  // otherwise the window would show "stopped" until the main window's next store update.
  request();
  void subscribed.then((confirmed) => {
    if (confirmed && !mirrored) request();
  });

  return () => bridge.offRadioListeners();
}
