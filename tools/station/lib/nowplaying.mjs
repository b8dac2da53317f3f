// The station's on-air rotation: one song at a time, a new one every period, and a bounded
// history of what played before. The history is seeded at start so the player has a full
// list from its first poll.
import { SONGS, STATION_NAME, STATION_SHORTCODE, MOUNT } from './catalog.mjs';

export const HISTORY_LIMIT = 30;

export class Rotation {
  constructor({ periodSeconds, now = () => Date.now() }) {
    this.periodMs = periodSeconds * 1000;
    this.now = now;
    this.index = 0;
    this.shId = 1000;
    this.history = [];
    const start = this.now();
    // Pretend the station has been on air for a while: HISTORY_LIMIT earlier songs.
    for (let k = HISTORY_LIMIT; k >= 1; k--) {
      this.#push(start - k * this.periodMs, (SONGS.length * 10 - k) % SONGS.length);
    }
    this.current = { song: SONGS[0], startedAt: start, shId: ++this.shId };
    this.timer = null;
  }

  #push(startedAt, index) {
    this.history.unshift({ song: SONGS[index], startedAt, shId: ++this.shId });
    if (this.history.length > HISTORY_LIMIT) this.history.length = HISTORY_LIMIT;
  }

  start() {
    this.stop();
    this.timer = setInterval(() => this.advance(), this.periodMs);
    this.timer.unref();
  }

  stop() {
    if (this.timer) clearInterval(this.timer);
    this.timer = null;
  }

  // Moves on to the next song now; used by the timer and by the control endpoint.
  advance() {
    this.history.unshift({ ...this.current });
    if (this.history.length > HISTORY_LIMIT) this.history.length = HISTORY_LIMIT;
    this.index = (this.index + 1) % SONGS.length;
    this.current = { song: SONGS[this.index], startedAt: this.now(), shId: ++this.shId };
  }

  // Restarts the period so a manual advance gives the new song a full slot.
  advanceAndRestart() {
    this.advance();
    if (this.timer) this.start();
  }

  // Puts a song of the caller's on air now, for a full slot; the rotation goes on from where it
  // was afterwards.
  playNow(song) {
    this.history.unshift({ ...this.current });
    if (this.history.length > HISTORY_LIMIT) this.history.length = HISTORY_LIMIT;
    this.current = { song, startedAt: this.now(), shId: ++this.shId };
    if (this.timer) this.start();
  }
}

function songJson(song, artBase) {
  return {
    id: song.id,
    text: `${song.artist} - ${song.title}`,
    artist: song.artist,
    title: song.title,
    album: song.album,
    genre: '',
    isrc: '',
    lyrics: '',
    art: song.noArt ? '' : `${artBase}/art/${song.id}.png`,
    custom_fields: [],
  };
}

function historyEntry(entry, periodSeconds, artBase) {
  return {
    sh_id: entry.shId,
    played_at: Math.floor(entry.startedAt / 1000),
    duration: periodSeconds,
    playlist: 'General Rotation',
    streamer: '',
    is_request: false,
    song: songJson(entry.song, artBase),
  };
}

export function historyJson(rotation, stationBase) {
  return rotation.history.map((e) => historyEntry(e, rotation.periodMs / 1000, stationBase));
}

export function nowPlayingJson(
  rotation,
  /** @type {{ stationBase: string, listeners: number, overrides?: { listeners?: number, live?: boolean, streamerName?: string } }} */ {
    stationBase,
    listeners,
    overrides = {},
  },
) {
  const period = rotation.periodMs / 1000;
  const elapsed = Math.min(period, Math.max(0, Math.floor((rotation.now() - rotation.current.startedAt) / 1000)));
  const next = SONGS[(rotation.index + 1) % SONGS.length];
  const count = overrides.listeners ?? listeners;
  const isLive = overrides.live ?? false;
  return {
    station: {
      id: 1,
      name: STATION_NAME,
      shortcode: STATION_SHORTCODE,
      description: 'Velasondra - Memorial Radio Station',
      frontend: 'icecast',
      backend: 'liquidsoap',
      listen_url: `${stationBase}${MOUNT}`,
      url: '',
      public_player_url: `${stationBase}/public/${STATION_SHORTCODE}`,
      is_public: true,
      mounts: [{ id: 1, name: 'MP3 128kbps', url: `${stationBase}${MOUNT}`, bitrate: 128, format: 'mp3', is_default: true, path: MOUNT }],
    },
    listeners: { total: count, unique: count, current: count },
    live: {
      is_live: isLive,
      streamer_name: isLive ? (overrides.streamerName ?? 'Studio Presenter') : '',
      broadcast_start: isLive ? Math.floor(rotation.current.startedAt / 1000) : null,
      art: null,
    },
    now_playing: {
      ...historyEntry(rotation.current, period, stationBase),
      elapsed,
      remaining: period - elapsed,
    },
    playing_next: {
      cued_at: Math.floor((rotation.current.startedAt + rotation.periodMs) / 1000),
      played_at: Math.floor((rotation.current.startedAt + rotation.periodMs) / 1000),
      duration: period,
      playlist: 'General Rotation',
      is_request: false,
      song: songJson(next, stationBase),
    },
    song_history: historyJson(rotation, stationBase),
    is_online: true,
    cache: null,
  };
}
