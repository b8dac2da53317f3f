export interface NowPlaying {
  title: unknown;
  artist: unknown;
  album: unknown;
  artUrl: unknown;
  isLive: unknown;
  listeners: unknown;
  stationName: unknown;
}

export interface HistoryItem {
  playedAt: string;
  title: unknown;
  artist: unknown;
  artUrl: unknown;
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

export function buildNowPlaying(response: unknown): NowPlaying {
  if (typeof response !== 'object' || response === null) {
    throw new TypeError('now-playing response is not an object');
  }
  return {
    title: orDefault(at(response, 'now_playing', 'song', 'title'), 'Lumra FM'),
    artist: orDefault(at(response, 'now_playing', 'song', 'artist'), 'Live Broadcast'),
    album: orDefault(at(response, 'now_playing', 'song', 'album'), ''),
    artUrl: orDefault(at(response, 'now_playing', 'song', 'art'), ''),
    isLive: orDefault(at(response, 'live', 'is_live'), false),
    listeners: orDefault(at(response, 'listeners', 'current'), 0),
    stationName: orDefault(at(response, 'station', 'name'), 'Lumra FM'),
  };
}

export type TimeFormatter = (epochMillis: number) => string;

/** Time of day in the default locale and the computer's time zone. */
export const localTimeOfDay: TimeFormatter = (epochMillis) => new Date(epochMillis).toLocaleTimeString();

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
      title: orDefault(at(entry, 'song', 'title'), 'Unknown'),
      artist: orDefault(at(entry, 'song', 'artist'), 'Unknown'),
      artUrl: orDefault(at(entry, 'song', 'art'), ''),
    };
  });
}
