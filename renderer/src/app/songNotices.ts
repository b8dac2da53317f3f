import type { StoreApi } from 'zustand/vanilla';
import type { ElectronAPI } from '../bridge/types';
import type { NowPlaying } from '../stores/nowPlaying';
import type { PlayerState } from '../stores/playerStore';
import type { PresenceState } from '../stores/presenceStore';
import type { UiState } from '../stores/uiStore';

/** What makes a song another one: the texts its notification would show. */
export function songKey(nowPlaying: NowPlaying | null): string | null {
  return nowPlaying ? JSON.stringify([nowPlaying.title, nowPlaying.artist, nowPlaying.album]) : null;
}

export interface NoticeMoment {
  /** The stream plays (or is being tried again after a drop). */
  playing: boolean;
  mainFocused: boolean;
  doNotDisturb: boolean;
  /** The "Song notifications" setting. */
  enabled: boolean;
}

/** Whether a song that has just replaced another is announced on the desktop. */
export function worthAnnouncing({ playing, mainFocused, doNotDisturb, enabled }: NoticeMoment): boolean {
  return playing && !mainFocused && !doNotDisturb && enabled;
}

export interface SongNoticeDeps {
  player: StoreApi<PlayerState>;
  presence: StoreApi<PresenceState>;
  ui: StoreApi<UiState>;
  bridge: ElectronAPI;
}

/**
 * Main window only: asks the host for a notification when the song changes while the stream
 * plays and the listener is looking elsewhere. The song the page first hears of is never
 * announced (it was on before), and a change heard while stopped only moves the baseline, so
 * pressing play announces nothing either.
 */
export function wireSongNotices({ player, presence, ui, bridge }: SongNoticeDeps): () => void {
  let last = songKey(player.getState().nowPlaying);
  return player.subscribe((state) => {
    const key = songKey(state.nowPlaying);
    if (key === last) return;
    const previous = last;
    last = key;
    const song = state.nowPlaying;
    if (previous === null || song === null) return;
    const moment: NoticeMoment = {
      playing: state.isPlaying,
      mainFocused: presence.getState().mainFocused,
      doNotDisturb: state.dndMode,
      enabled: ui.getState().songNotifications,
    };
    if (!worthAnnouncing(moment)) return;
    bridge.notifySong({ title: song.title, artist: song.artist, album: song.album, cover: song.artUrl });
  });
}
