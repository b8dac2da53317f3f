/** What the views draw; the server's loose values are converted once, when it is built. */
export interface NowPlaying {
  title: string;
  artist: string;
  album: string;
  artUrl: string;
  isLive: boolean;
  listeners: number;
  stationName: string;
}

export interface HistoryItem {
  playedAt: string;
  title: string;
  artist: string;
  artUrl: string;
}

export const HISTORY_LIMIT = 20;

type Loose = Record<string, unknown> | null | undefined;

// Optional access that treats any absent enclosing object as "every field inside is missing".
function at(value: unknown, ...path: string[]): unknown {
  let current: unknown = value;
  for (const key of path) {
    if (current === null || current === undefined) return undefined;
    current = (current as Loose)?.[key];
  }
  return current;
}

// "Missing" is absent, null, false, 0 or empty text; anything else is taken as it is.
function orDefault<T>(value: unknown, fallback: T): unknown {
  return value ? value : fallback;
}

// A server that sends an object or a list where text belongs gets its text form; the views
// never see anything but text and numbers.
function text(value: unknown, fallback: string): string {
  const chosen = orDefault(value, fallback);
  return typeof chosen === 'string' ? chosen : String(chosen);
}

function count(value: unknown): number {
  const n = Number(orDefault(value, 0));
  return Number.isFinite(n) ? n : 0;
}

/** A record in the shape above from any value (a relayed snapshot's member, say). */
export function toNowPlaying(value: unknown): NowPlaying | null {
  if (typeof value !== 'object' || value === null) return null;
  const r = value as Record<string, unknown>;
  return {
    title: text(r.title, ''),
    artist: text(r.artist, ''),
    album: text(r.album, ''),
    artUrl: text(r.artUrl, ''),
    isLive: Boolean(r.isLive),
    listeners: count(r.listeners),
    stationName: text(r.stationName, ''),
  };
}

export function buildNowPlaying(response: unknown): NowPlaying {
  if (typeof response !== 'object' || response === null) {
    throw new TypeError('now-playing response is not an object');
  }
  return {
    title: text(at(response, 'now_playing', 'song', 'title'), 'Lumra FM'),
    artist: text(at(response, 'now_playing', 'song', 'artist'), 'Live Broadcast'),
    album: text(at(response, 'now_playing', 'song', 'album'), ''),
    artUrl: text(at(response, 'now_playing', 'song', 'art'), ''),
    isLive: Boolean(at(response, 'live', 'is_live')),
    listeners: count(at(response, 'listeners', 'current')),
    stationName: text(at(response, 'station', 'name'), 'Lumra FM'),
  };
}

export type TimeFormatter = (epochMillis: number) => string;

// Made once: each toLocaleTimeString() call builds a formatter of its own, whose native part
// (about 30 kB) the engine frees only when a full collection finds it, so a page that rewrites
// its history every poll grew by megabytes a minute between collections.
let timeOfDay: Intl.DateTimeFormat | null = null;

/** Time of day in the default locale and the computer's time zone (as toLocaleTimeString()). */
export const localTimeOfDay: TimeFormatter = (epochMillis) => {
  timeOfDay ??= new Intl.DateTimeFormat(undefined, { hour: 'numeric', minute: 'numeric', second: 'numeric' });
  return timeOfDay.format(new Date(epochMillis));
};

export function buildHistory(response: unknown, formatTime: TimeFormatter): HistoryItem[] {
  const raw = orDefault(at(response, 'song_history'), []);
  if (!Array.isArray(raw)) throw new TypeError('song_history is not a list');
  return raw.slice(0, HISTORY_LIMIT).map((entry: unknown, index: number) => {
    if (entry === null || entry === undefined) {
      throw new TypeError(`song_history entry ${index} is null`);
    }
    const playedAt = at(entry, 'played_at');
    return {
      playedAt: playedAt ? formatTime(Number(playedAt) * 1000) : '',
      title: text(at(entry, 'song', 'title'), 'Unknown'),
      artist: text(at(entry, 'song', 'artist'), 'Unknown'),
      artUrl: text(at(entry, 'song', 'art'), ''),
    };
  });
}
