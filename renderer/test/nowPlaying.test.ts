import { describe, expect, it, vi } from 'vitest';
import { buildHistory, buildNowPlaying, localTimeOfDay } from '../src/stores/nowPlaying';

const full = {
  now_playing: { song: { title: 'Song', artist: 'Singer', album: 'Album', art: 'https://s/art.jpg' } },
  live: { is_live: true },
  listeners: { current: 12 },
  station: { name: 'Lumra FM Live' },
};

// Every way a response field can be missing.
const missingValues: Array<[string, unknown]> = [
  ['absent', undefined],
  ['null', null],
  ['false', false],
  ['0', 0],
  ['empty text', ''],
];

function withField(path: string[], value: unknown): Record<string, unknown> {
  const copy = JSON.parse(JSON.stringify(full));
  let target = copy;
  for (const key of path.slice(0, -1)) target = target[key];
  if (value === undefined) delete target[path.at(-1)!];
  else target[path.at(-1)!] = value;
  return copy;
}

const recordFields: Array<[string, string[], unknown]> = [
  ['title', ['now_playing', 'song', 'title'], 'Lumra FM'],
  ['artist', ['now_playing', 'song', 'artist'], 'Live Broadcast'],
  ['album', ['now_playing', 'song', 'album'], ''],
  ['artUrl', ['now_playing', 'song', 'art'], ''],
  ['isLive', ['live', 'is_live'], false],
  ['listeners', ['listeners', 'current'], 0],
  ['stationName', ['station', 'name'], 'Lumra FM'],
];

describe('now-playing record', () => {
  it('takes present values as they are', () => {
    expect(buildNowPlaying(full)).toEqual({
      title: 'Song',
      artist: 'Singer',
      album: 'Album',
      artUrl: 'https://s/art.jpg',
      isLive: true,
      listeners: 12,
      stationName: 'Lumra FM Live',
    });
  });

  it.each(
    recordFields.flatMap(([field, path, fallback]) =>
      missingValues.map(([how, value]) => [field, how, path, value, fallback] as const),
    ),
  )('%s %s -> default', (field, _how, path, value, fallback) => {
    const record = buildNowPlaying(withField(path, value)) as unknown as Record<string, unknown>;
    expect(record[field]).toEqual(fallback);
    // the other fields are untouched
    const expected = buildNowPlaying(full) as unknown as Record<string, unknown>;
    for (const other of Object.keys(expected)) if (other !== field) expect(record[other]).toEqual(expected[other]);
  });

  it.each([
    ['now_playing', { title: 'Lumra FM', artist: 'Live Broadcast', album: '', artUrl: '' }],
    ['live', { isLive: false }],
    ['listeners', { listeners: 0 }],
    ['station', { stationName: 'Lumra FM' }],
  ])('an absent %s makes every field inside it missing', (key, expected) => {
    expect(buildNowPlaying(withField([key], undefined))).toMatchObject(expected);
  });

  it.each([null, 5, 'text'])('refuses a response that is not an object (%j)', (body) => {
    expect(() => buildNowPlaying(body)).toThrow(TypeError);
  });
});

describe('history', () => {
  const fmt = (ms: number) => `at ${ms}`;
  const entry = (i: number) => ({ played_at: 1000 + i, song: { title: `T${i}`, artist: `A${i}`, art: `art${i}` } });

  it('keeps the first 20 entries in the server order', () => {
    const history = buildHistory({ song_history: Array.from({ length: 25 }, (_, i) => entry(i)) }, fmt);
    expect(history).toHaveLength(20);
    expect(history[0]).toEqual({ playedAt: 'at 1000000', title: 'T0', artist: 'A0', artUrl: 'art0' });
    expect(history.map((h) => h.title)).toEqual(Array.from({ length: 20 }, (_, i) => `T${i}`));
  });

  it.each(missingValues)('song_history %s gives an empty list', (_how, value) => {
    expect(buildHistory(value === undefined ? {} : { song_history: value }, fmt)).toEqual([]);
  });

  it.each([
    ['played_at', ['played_at'], 'playedAt', ''],
    ['song.title', ['song', 'title'], 'title', 'Unknown'],
    ['song.artist', ['song', 'artist'], 'artist', 'Unknown'],
    ['song.art', ['song', 'art'], 'artUrl', ''],
  ] as const)('an entry whose %s is missing gets the default', (_label, path, field, fallback) => {
    for (const [, value] of missingValues) {
      const e = JSON.parse(JSON.stringify(entry(1)));
      if (path.length === 1) {
        if (value === undefined) delete e[path[0]];
        else e[path[0]] = value;
      } else if (value === undefined) delete e.song[path[1]];
      else e.song[path[1]] = value;
      expect(buildHistory({ song_history: [e] }, fmt)[0][field]).toBe(fallback);
    }
  });

  it('an entry without a song gets title and artist "Unknown"', () => {
    expect(buildHistory({ song_history: [{ played_at: 5 }] }, fmt)).toEqual([
      { playedAt: 'at 5000', title: 'Unknown', artist: 'Unknown', artUrl: '' },
    ]);
  });

  it.each([
    ['an object', { song_history: { 0: entry(0) } }],
    ['a number', { song_history: 3 }],
    ['a null entry', { song_history: [entry(0), null] }],
  ])('fails whole on %s', (_name, body) => {
    expect(() => buildHistory(body, fmt)).toThrow(TypeError);
  });

  it('writes the time of day in local time', () => {
    // the test run pins TZ=UTC; 1 700 000 000 s is 22:13:20 UTC
    const text = localTimeOfDay(1_700_000_000_000);
    expect(text).toMatch(/^(10:13:20\s?PM|22:13:20)$/);
    expect(text).toBe(new Date(1_700_000_000_000).toLocaleTimeString());
  });

  it('makes no formatter per call: a poll rewrites every row of the history', () => {
    localTimeOfDay(0);
    const made = vi.spyOn(Intl, 'DateTimeFormat');
    const toLocale = vi.spyOn(Date.prototype, 'toLocaleTimeString');
    try {
      for (let i = 0; i < 50; i++) localTimeOfDay(i * 60_000);
      expect(made).not.toHaveBeenCalled();
      expect(toLocale).not.toHaveBeenCalled();
    } finally {
      made.mockRestore();
      toLocale.mockRestore();
    }
  });
});
