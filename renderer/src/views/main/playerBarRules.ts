import { STATION_NAME, STATION_TAGLINE } from '../../config/builtins';
import type { NowPlaying } from '../../stores/nowPlaying';

/** The volume the bar shows: 0 while muted, whatever the stored volume. */
export function shownVolume(volume: number, isMuted: boolean): number {
  return isMuted ? 0 : volume;
}

export type SpeakerIcon = 'muted' | 'low' | 'high';

export function speakerIcon(volume: number, isMuted: boolean): SpeakerIcon {
  if (isMuted || volume === 0) return 'muted';
  return volume < 0.5 ? 'low' : 'high';
}

export function percentText(shown: number): string {
  return `${Math.round(shown * 100)}%`;
}

export function titleText(record: NowPlaying | null, fallback = STATION_NAME): string {
  return record?.title ? record.title : fallback;
}

export function artistText(record: NowPlaying | null): string {
  return record?.artist ? record.artist : STATION_TAGLINE;
}

/**
 * What a screen reader says, politely, when the live marker appears and at each change of
 * song: only the title and the artist, so the listener count going up and down stays quiet.
 */
export function liveAnnouncement(record: NowPlaying | null): string {
  if (!record || !record.title) return '';
  return record.artist ? `Live: ${record.title} by ${record.artist}` : `Live: ${record.title}`;
}

export type PlayIcon = 'loader' | 'pause' | 'play';

export function playIcon(s: { isLoading: boolean; isBuffering: boolean; isPlaying: boolean }): PlayIcon {
  if (s.isLoading || s.isBuffering) return 'loader';
  return s.isPlaying ? 'pause' : 'play';
}
