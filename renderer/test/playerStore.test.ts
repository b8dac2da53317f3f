import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DocumentTooLargeError, DOCUMENT_CAP_BYTES } from '../src/app/cappedRead';
import {
  DEFAULT_VOLUME,
  NOW_PLAYING_TIMEOUT_MS,
  PLAY_FAILED_TEXT,
  STREAM_FAILED_TEXT,
  nowPlayingTimeout,
  parseStoredVolume,
} from '../src/stores/playerStore';
import { deferred, flush, jsonResponse } from './fakes';
import { makePlayer } from './playerHarness';

const STREAM = 'http://127.0.0.1:8780/listen/lumra-fm/radio.mp3';

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-06-01T10:00:00Z'));
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('stored volume', () => {
  it.each([
    [null, 0.7],
    ['', 0.7],
    ['0.4', 0.4],
    ['1', 1],
    ['0', 0],
    ['0.55abc', 0.55],
    ['abc', 0.7],
    ['  0.3', 0.3],
    ['1.5', 1],
    ['-0.2', 0],
    ['Infinity', 1],
  ])('%j -> %s', (stored, expected) => {
    expect(parseStoredVolume(stored)).toBe(expected);
  });

  it('initAudio gives the element the stored volume and stores what it reads back', () => {
    const h = makePlayer({ storage: { lumrafm_volume: '0.25xyz' } });
    h.player.getState().initAudio();
    expect(h.audios[0].volume).toBe(0.25);
    expect(h.player.getState().volume).toBe(0.25);
  });

  it('an unreadable storage gives the default volume', () => {
    const h = makePlayer({ storage: { lumrafm_volume: '0.2' } });
    h.storage.failReads = true;
    h.player.getState().initAudio();
    expect(h.player.getState().volume).toBe(DEFAULT_VOLUME);
  });
});

describe('initAudio', () => {
  it('creates one non-preloading anonymous-CORS element, starts the poll and the relay loop', async () => {
    const h = makePlayer();
    h.player.getState().initAudio();
    h.player.getState().initAudio();
    expect(h.audios).toHaveLength(1);
    expect(h.audios[0].preload).toBe('none');
    expect(h.audios[0].crossOrigin).toBe('anonymous');
    expect(h.player.getState().audioElement).toBe(h.audios[0]);
    expect(h.fetch).toHaveBeenCalledTimes(1);
    expect(h.fetch).toHaveBeenCalledWith('http://127.0.0.1:8780/api/nowplaying/lumra-fm', {
      signal: expect.any(AbortSignal),
    });
    await vi.advanceTimersByTimeAsync(15000);
    expect(h.fetch).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(30000);
    expect(h.fetch).toHaveBeenCalledTimes(4);
  });

  // The poll starts at once with the built-in interval; the remote configuration comes later.
  it.each([
    ['7000', 7000, 7000],
    ['the shortest, 5000', 5000, 5000],
    ['the longest, 600000', 600_000, 600_000],
    ['text "abc"', 'abc', 15000],
    ['numeric text "7000"', '7000', 15000],
    ['zero', 0, 15000],
    ['-1', -1, 15000],
    ['4999, below the range', 4999, 15000],
    ['600001, above the range', 600_001, 15000],
    ['null', null, 15000],
    ['true', true, 15000],
  ])('a remote interval of %s polls every %s ms once the configuration arrives', async (_name, remote, expected) => {
    const h = makePlayer();
    h.player.getState().initAudio();
    await vi.advanceTimersByTimeAsync(3000);
    h.config.setState({ app: { nowPlayingInterval: remote } as never });
    const before = h.fetch.mock.calls.length;
    // A new interval starts the poll anew; a refused one leaves the default's running.
    const firstGap = expected === 15000 ? 12000 : expected;
    await vi.advanceTimersByTimeAsync(firstGap - 1);
    expect(h.fetch.mock.calls.length).toBe(before);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.fetch.mock.calls.length).toBe(before + 1);
    await vi.advanceTimersByTimeAsync(expected * 3);
    expect(h.fetch.mock.calls.length).toBe(before + 4);
  });

  it('other configuration changes leave the running poll alone, and cleanup stops following them', async () => {
    const h = makePlayer();
    h.player.getState().initAudio();
    await vi.advanceTimersByTimeAsync(10_000);
    h.config.setState({ loaded: true });
    await vi.advanceTimersByTimeAsync(5000);
    expect(h.fetch).toHaveBeenCalledTimes(2);
    h.player.getState().cleanup();
    h.config.setState({ app: { nowPlayingInterval: 5000 } });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(h.fetch).toHaveBeenCalledTimes(2);
  });
});

describe('element events', () => {
  const base = { isPlaying: false, isLoading: true, isBuffering: false, error: 'old' as string | null };
  it.each([
    ['playing', base, { isPlaying: true, isLoading: false, isBuffering: false, error: null }],
    ['pause', { ...base, isPlaying: true }, { isPlaying: false, isLoading: true, error: 'old' }],
    ['waiting', base, { isBuffering: true, isLoading: true }],
    // "canplay" says data is there, not that sound comes: only the clock ends the busy mark.
    ['canplay', { ...base, isBuffering: true }, { isBuffering: true }],
    [
      'error',
      { ...base, isPlaying: true, isLoading: false, isBuffering: true },
      { isPlaying: false, isLoading: false, isBuffering: false, error: STREAM_FAILED_TEXT },
    ],
  ])('"%s" updates the store of a wanted stream', (event, before, after) => {
    const h = makePlayer({ storage: { lumrafm_auto_reconnect: '0' } });
    h.player.getState().initAudio();
    h.player.getState().play();
    h.player.setState(before);
    h.audios[0].fire(event);
    expect(h.player.getState()).toMatchObject(after);
  });
});

describe('play', () => {
  it('defers the first start by 150 ms when no element exists yet', async () => {
    const h = makePlayer();
    h.player.getState().play();
    expect(h.audios).toHaveLength(1);
    expect(h.audios[0].loads).toBe(0);
    await vi.advanceTimersByTimeAsync(149);
    expect(h.audios[0].loads).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.audios[0].loads).toBe(1);
    expect(h.player.getState().isLoading).toBe(true);
  });

  it('builds the analyser graph once and opens the stream with a cache buster', () => {
    const h = makePlayer();
    h.player.getState().initAudio();
    h.player.getState().play();
    const [context] = h.contexts;
    const [analyser] = context.analysers;
    expect(analyser.fftSize).toBe(256);
    expect(analyser.smoothingTimeConstant).toBe(0.8);
    expect(context.sources[0].element).toBe(h.audios[0]);
    expect(context.sources[0].connectedTo).toEqual([analyser]);
    const [gain] = context.gains;
    expect(analyser.connectedTo).toEqual([gain]);
    expect(gain.connectedTo).toEqual([context.destination]);
    const s = h.player.getState();
    expect(s.audioContext).toBe(context);
    expect(s.analyser).toBe(analyser);
    expect(s.frequencyData).toEqual(new Uint8Array(128));
    expect(h.audios[0].sources).toEqual([`${STREAM}?ts=${Date.now()}`]);
    expect(s).toMatchObject({ isLoading: true, error: null });
    expect(console.info).toHaveBeenCalledWith('[Radio] Playing stream:', STREAM);
    vi.advanceTimersByTime(5);
    h.player.getState().play();
    expect(h.contexts).toHaveLength(1);
    expect(h.audios[0].sources[1]).toBe(`${STREAM}?ts=${Date.now()}`);
    expect(h.audios[0].sources[1]).not.toBe(h.audios[0].sources[0]);
  });

  it.each([
    ['a configured address', 'https://other.example/live.mp3', 'https://other.example/live.mp3'],
    ['an address with a query', 'https://other.example/live?x=1', 'https://other.example/live?x=1'],
    ['an empty address', '', STREAM],
  ])('streams from %s', (_name, primary, expected) => {
    const h = makePlayer();
    h.config.setState({ stream: { primary } });
    h.player.getState().initAudio();
    h.player.getState().play();
    expect(h.audios[0].src).toBe(`${expected}?ts=${Date.now()}`);
  });

  it('resumes a suspended context without waiting', () => {
    const h = makePlayer();
    h.webAudio.suspended = true;
    h.player.getState().initAudio();
    h.player.getState().play();
    expect(h.contexts[0].resume).toHaveBeenCalledTimes(1);
  });

  it('without Web Audio plays on with a zeroed 128-band buffer and retries the graph next time', () => {
    const h = makePlayer();
    h.webAudio.available = false;
    h.player.getState().initAudio();
    h.player.getState().play();
    expect(console.warn).toHaveBeenCalledWith(
      'Web Audio API unavailable, using fallback animation:',
      expect.any(Error),
    );
    const first = h.player.getState().frequencyData;
    expect(first).toEqual(new Uint8Array(128));
    expect(h.player.getState()).toMatchObject({ audioContext: null, analyser: null, isLoading: true });
    expect(h.audios[0].loads).toBe(1);
    h.player.getState().play();
    expect(h.player.getState().frequencyData).not.toBe(first);
    h.webAudio.available = true;
    h.player.getState().play();
    expect(h.player.getState().analyser).not.toBeNull();
  });

  it('a refused play request stops loading with the play-failure text', async () => {
    const h = makePlayer({ storage: { lumrafm_auto_reconnect: '0' } });
    h.player.getState().initAudio();
    const refusal = new DOMException('no connection', 'NotAllowedError');
    h.audios[0].playResults.push(Promise.reject(refusal));
    h.player.getState().play();
    await flush();
    expect(console.error).toHaveBeenCalledWith('Play error:', refusal);
    expect(h.player.getState()).toMatchObject({ isLoading: false, error: PLAY_FAILED_TEXT });
  });

  it('a play request superseded by a newer start does not mark that start as failed', async () => {
    const h = makePlayer();
    h.player.getState().initAudio();
    const first = deferred<void>();
    h.audios[0].playResults.push(first.promise, new Promise(() => undefined));
    h.player.getState().play();
    h.player.getState().play();
    first.reject(new DOMException('interrupted by a new load request', 'AbortError'));
    await flush();
    expect(h.player.getState()).toMatchObject({ isLoading: true, error: null });
    expect(h.audios[0].loads).toBe(2);
  });
});

describe('pause and togglePlay', () => {
  it('pause closes the stream and ends the busy mark: nothing is awaited any more', () => {
    const h = makePlayer();
    h.player.getState().initAudio();
    h.player.getState().play();
    h.audios[0].fire('waiting');
    h.player.getState().pause();
    expect(h.audios[0].paused).toBe(true);
    expect(h.audios[0].src).toBe('');
    expect(h.player.getState()).toMatchObject({ isPlaying: false, isLoading: false, isBuffering: false });
  });

  it('a graph left suspended at the start is resumed once the stream plays', () => {
    const h = makePlayer();
    h.player.getState().initAudio();
    h.player.getState().play();
    const context = h.contexts[0];
    context.state = 'suspended';
    context.resume.mockClear();
    h.audios[0].fire('playing');
    expect(context.resume).toHaveBeenCalledTimes(1);
    expect(context.state).toBe('running');
    h.audios[0].fire('playing');
    expect(context.resume).toHaveBeenCalledTimes(1);
  });

  it('pause suspends the audio graph, and a start resumes it, also one that beats the suspension', async () => {
    const h = makePlayer();
    h.player.getState().initAudio();
    h.player.getState().play();
    const context = h.contexts[0];
    h.player.getState().pause();
    expect(context.suspend).toHaveBeenCalledTimes(1);
    await Promise.resolve();
    expect(context.state).toBe('suspended');
    h.player.getState().play();
    expect(context.resume).toHaveBeenCalledTimes(1);
    expect(context.state).toBe('running');

    // the suspension settles only after the next start: the start still ends with sound
    let settle = () => undefined as void;
    context.suspend.mockImplementationOnce(() => {
      return new Promise<void>((resolve) => {
        settle = () => {
          context.state = 'suspended';
          resolve();
        };
      });
    });
    h.player.getState().pause();
    h.player.getState().play();
    settle();
    await Promise.resolve();
    await Promise.resolve();
    expect(context.state).toBe('running');

    // a pause that stays paused stays suspended
    h.player.getState().pause();
    await Promise.resolve();
    await Promise.resolve();
    expect(context.state).toBe('suspended');
  });

  it('togglePlay pauses when playing and starts otherwise (also while still loading)', () => {
    const h = makePlayer();
    h.player.getState().initAudio();
    h.player.getState().togglePlay();
    expect(h.audios[0].loads).toBe(1);
    vi.advanceTimersByTime(1);
    h.player.getState().togglePlay();
    expect(h.audios[0].loads).toBe(2);
    h.audios[0].fire('playing');
    h.player.getState().togglePlay();
    expect(h.audios[0].src).toBe('');
    expect(h.player.getState().isPlaying).toBe(false);
  });
});

describe('volume and mute', () => {
  it.each([
    [0.45, 0.45, false, '0.45'],
    [1, 1, false, '1'],
    [1.5, 1, false, '1'],
    [-2, 0, true, '0'],
    [0, 0, true, '0'],
  ])('setVolume(%s) stores %s, muted %s, writes %j', (input, volume, muted, stored) => {
    const h = makePlayer();
    h.player.getState().initAudio();
    h.player.getState().setVolume(input);
    expect(h.player.getState()).toMatchObject({ volume, isMuted: muted });
    expect(h.audios[0].volume).toBe(volume);
    expect(h.storage.data.get('lumrafm_volume')).toBe(stored);
  });

  it('a non-zero volume ends a mute; NaN is refused without change', () => {
    const h = makePlayer();
    h.player.getState().initAudio();
    h.player.getState().toggleMute();
    h.player.getState().setVolume(0.3);
    expect(h.player.getState().isMuted).toBe(false);
    h.player.getState().setVolume(Number.NaN);
    expect(h.player.getState().volume).toBe(0.3);
    expect(h.storage.data.get('lumrafm_volume')).toBe('0.3');
  });

  it('setVolume before any element still stores the value; a failed write still changes it', () => {
    const h = makePlayer();
    h.storage.failWrites = true;
    h.player.getState().setVolume(0.2);
    expect(h.player.getState().volume).toBe(0.2);
  });

  it.each([
    [0.4, 0.4],
    [0, 0.7],
  ])('muting and unmuting at volume %s restores the element to %s', (volume, restored) => {
    const h = makePlayer();
    h.player.getState().initAudio();
    h.player.getState().setVolume(volume);
    h.player.setState({ isMuted: false });
    h.player.getState().toggleMute();
    expect(h.audios[0].volume).toBe(0);
    expect(h.player.getState()).toMatchObject({ isMuted: true, volume });
    h.player.getState().toggleMute();
    expect(h.audios[0].volume).toBe(restored);
    expect(h.player.getState()).toMatchObject({ isMuted: false, volume });
  });

  it('toggleMute before any element changes nothing', () => {
    const h = makePlayer();
    const before = h.player.getState();
    h.player.getState().toggleMute();
    expect(h.player.getState()).toBe(before);
  });
});

describe('cleanup', () => {
  it('stops the poll and the sleep ticker, closes the graph and keeps the element', async () => {
    const h = makePlayer();
    h.player.getState().initAudio();
    h.player.getState().play();
    h.player.getState().setSleepTimer(5);
    const element = h.audios[0];
    h.player.getState().cleanup();
    expect(h.contexts[0].close).toHaveBeenCalled();
    expect(element.src).toBe('');
    expect(h.player.getState()).toMatchObject({ audioContext: null, analyser: null, frequencyData: null });
    expect(h.player.getState().audioElement).toBe(element);
    const calls = h.fetch.mock.calls.length;
    const timer = h.player.getState().sleepTimer;
    await vi.advanceTimersByTimeAsync(60_000);
    expect(h.fetch.mock.calls.length).toBe(calls);
    expect(h.player.getState().sleepTimer).toBe(timer);
    h.player.getState().initAudio();
    expect(h.audios).toHaveLength(1);
  });
});

describe('now playing poll', () => {
  it('stores record and history in one update', async () => {
    const h = makePlayer();
    h.fetch.mockResolvedValueOnce(
      jsonResponse({ now_playing: { song: { title: 'X' } }, song_history: [{ played_at: 2, song: { title: 'Y' } }] }),
    );
    const updates = vi.fn();
    h.player.subscribe(updates);
    await h.player.getState().fetchNowPlaying();
    expect(updates).toHaveBeenCalledTimes(1);
    expect(h.player.getState().nowPlaying).toMatchObject({ title: 'X', artist: 'Live Broadcast' });
    expect(h.player.getState().history).toEqual([{ playedAt: 't2000', title: 'Y', artist: 'Unknown', artUrl: '' }]);
  });

  it('reads the address at every call, falling back when it is empty', async () => {
    const h = makePlayer();
    h.config.setState({ api: { nowPlaying: 'https://remote.example/np' } });
    await h.player.getState().fetchNowPlaying();
    h.config.setState({ api: { nowPlaying: '' } });
    await h.player.getState().fetchNowPlaying();
    expect(h.fetch.mock.calls.map((c) => c[0])).toEqual([
      'https://remote.example/np',
      'http://127.0.0.1:8780/api/nowplaying/lumra-fm',
    ]);
  });

  it('starts no second poll while one is under way; the one in flight is shared', async () => {
    const h = makePlayer();
    let answer: (r: Response) => void = () => undefined;
    h.fetch.mockImplementationOnce(() => new Promise<Response>((resolve) => (answer = resolve)));
    const first = h.player.getState().fetchNowPlaying();
    const second = h.player.getState().fetchNowPlaying();
    expect(h.fetch).toHaveBeenCalledTimes(1);
    answer(jsonResponse({ now_playing: { song: { title: 'ONE' } } }));
    await Promise.all([first, second]);
    expect(h.player.getState().nowPlaying?.title).toBe('ONE');
    await h.player.getState().fetchNowPlaying();
    expect(h.fetch).toHaveBeenCalledTimes(2);
  });

  it('gives up a poll that gets no answer within its limit, aborting the request, and polls again', async () => {
    const h = makePlayer();
    const signals: AbortSignal[] = [];
    h.fetch.mockImplementation(
      (_url: string, init?: { signal?: AbortSignal }) =>
        new Promise<Response>((_resolve, reject) => {
          signals.push(init!.signal!);
          init!.signal!.addEventListener('abort', () => reject(init!.signal!.reason));
        }),
    );
    h.player.getState().initAudio();
    expect(h.fetch).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(NOW_PLAYING_TIMEOUT_MS - 1);
    expect(signals[0].aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(signals[0].aborted).toBe(true);
    expect(console.warn).toHaveBeenCalledWith('Now playing fetch failed:', expect.any(Error));
    // Each later poll is again a single request, ended by its own limit.
    await vi.advanceTimersByTimeAsync(15_000 * 4);
    expect(h.fetch).toHaveBeenCalledTimes(5);
    expect(signals.slice(0, 4).every((signal) => signal.aborted)).toBe(true);
  });

  it.each([
    [15_000, NOW_PLAYING_TIMEOUT_MS],
    [60_000, NOW_PLAYING_TIMEOUT_MS],
    [8000, 4000],
    [1000, 500],
  ])('an interval of %i ms gives a poll at most %i ms', (interval, limit) => {
    expect(nowPlayingTimeout(interval)).toBe(limit);
  });

  it('says the song may be out of date after three failed polls in a row; a good answer clears it', async () => {
    const h = makePlayer();
    await h.player.getState().fetchNowPlaying();
    const failures = [
      () => jsonResponse({}, 503),
      () => Promise.reject(new TypeError('Failed to fetch')),
      () => jsonResponse('<html>'),
    ];
    const stale: boolean[] = [];
    for (const failure of failures) {
      h.fetch.mockImplementationOnce(failure as never);
      await h.player.getState().fetchNowPlaying();
      stale.push(h.player.getState().nowPlayingStale);
    }
    expect(stale).toEqual([false, false, true]);
    expect(h.player.getState().nowPlaying?.title).toBe('T');
    await h.player.getState().fetchNowPlaying();
    expect(h.player.getState().nowPlayingStale).toBe(false);
    // One good answer starts the count again.
    h.fetch.mockImplementationOnce((() => jsonResponse({}, 500)) as never);
    await h.player.getState().fetchNowPlaying();
    expect(h.player.getState().nowPlayingStale).toBe(false);
  });

  it('a failing poll before any record says nothing is out of date', async () => {
    const h = makePlayer();
    h.fetch.mockImplementation((() => jsonResponse({}, 503)) as never);
    for (let i = 0; i < 5; i++) await h.player.getState().fetchNowPlaying();
    expect(h.player.getState()).toMatchObject({ nowPlaying: null, nowPlayingStale: false });
  });

  it('an answer past the size cap fails like a bad answer and keeps the last song', async () => {
    const h = makePlayer();
    await h.player.getState().fetchNowPlaying();
    const before = h.player.getState().nowPlaying;
    const padding = ' '.repeat(DOCUMENT_CAP_BYTES);
    h.fetch.mockImplementationOnce(async () => new Response(`{"now_playing":{"song":{"title":"BIG"}}}${padding}`));
    await h.player.getState().fetchNowPlaying();
    expect(h.player.getState().nowPlaying).toBe(before);
    expect(console.warn).toHaveBeenCalledWith('Now playing fetch failed:', expect.any(DocumentTooLargeError));
  });

  it.each([
    ['a 500 answer', () => jsonResponse({ now_playing: { song: { title: 'NEW' } } }, 500), false],
    ['a body that is not JSON', () => jsonResponse('<html>'), true],
    ['a song_history object', () => jsonResponse({ now_playing: { song: { title: 'NEW' } }, song_history: {} }), true],
    ['no connection', () => Promise.reject(new TypeError('Failed to fetch')), true],
  ])('%s keeps the last song', async (_name, answer, warns) => {
    const h = makePlayer();
    await h.player.getState().fetchNowPlaying();
    const before = h.player.getState();
    h.fetch.mockImplementationOnce(answer as never);
    await h.player.getState().fetchNowPlaying();
    expect(h.player.getState().nowPlaying).toBe(before.nowPlaying);
    expect(h.player.getState().history).toBe(before.history);
    if (warns) expect(console.warn).toHaveBeenCalledWith('Now playing fetch failed:', expect.anything());
    else expect(console.warn).not.toHaveBeenCalled();
  });
});

describe('spectrum', () => {
  it.each([
    ['before the first start', false, false, 'null'],
    ['playing with an analyser', true, true, 'analyser'],
    ['playing without an analyser', true, false, 'synthetic'],
    ['stopped', false, true, 'frozen'],
  ])('getFrequencyData %s', (_name, playing, withAnalyser, expected) => {
    const h = makePlayer();
    h.webAudio.available = withAnalyser;
    h.player.getState().initAudio();
    if (expected === 'null') {
      expect(h.player.getState().getFrequencyData()).toBeNull();
      return;
    }
    h.player.getState().play();
    if (withAnalyser) h.contexts[0].analysers[0].fillValue = 77;
    const buffer = h.player.getState().frequencyData!;
    buffer.fill(3);
    h.player.setState({ isPlaying: playing });
    const answer = h.player.getState().getFrequencyData();
    expect(answer).toBe(buffer);
    if (expected === 'analyser') expect([...answer!].every((v) => v === 77)).toBe(true);
    if (expected === 'frozen') expect([...answer!].every((v) => v === 3)).toBe(true);
    if (expected === 'synthetic') {
      expect(Math.min(...answer!)).toBeGreaterThanOrEqual(25);
      expect(Math.max(...answer!)).toBeLessThanOrEqual(230);
      expect(new Set(answer).size).toBeGreaterThan(10);
    }
  });

  it('refilling does not notify subscribers', () => {
    const h = makePlayer();
    h.player.getState().initAudio();
    h.player.getState().play();
    h.player.setState({ isPlaying: true });
    const updates = vi.fn();
    h.player.subscribe(updates);
    h.player.getState().getFrequencyData();
    expect(updates).not.toHaveBeenCalled();
  });
});

describe('sleep timer', () => {
  it('a one-minute timer stops playback between 59 and 60 seconds, then idles', async () => {
    const h = makePlayer();
    h.player.getState().initAudio();
    h.player.getState().play();
    h.audios[0].fire('playing');
    h.player.getState().setSleepTimer(1);
    expect(h.player.getState().sleepTimer).toEqual({
      active: true,
      endTime: Date.now() + 60_000,
      remainingSeconds: 60,
    });
    await vi.advanceTimersByTimeAsync(58_000);
    expect(h.player.getState().isPlaying).toBe(true);
    expect(h.player.getState().sleepTimer.remainingSeconds).toBe(2);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(h.player.getState().sleepTimer.remainingSeconds).toBe(1);
    expect(h.player.getState().isPlaying).toBe(true);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(h.player.getState().isPlaying).toBe(false);
    expect(h.audios[0].src).toBe('');
    expect(h.player.getState().sleepTimer).toEqual({ active: false, endTime: null, remainingSeconds: 0 });
  });

  it('works the remaining time out from the clock, so a late tick skips values', () => {
    const h = makePlayer();
    h.player.getState().setSleepTimer(2);
    vi.setSystemTime(Date.now() + 45_500);
    h.player.getState().updateSleepTimer();
    expect(h.player.getState().sleepTimer.remainingSeconds).toBe(74);
  });

  it.each([
    // minutes set, milliseconds later, remaining seconds (null: expired and idle)
    [1, 1_000, 59],
    [1, 1_999, 58],
    [1, 30_500, 29],
    [1, 58_999, 1],
    [1, 59_000, 1],
    [1, 59_001, null],
    [1, 75_000, null],
    [2, 45_500, 74],
    [0.5, 10_000, 20],
  ])('a %s-minute timer, %s ms later, shows %s seconds', (minutes, elapsed, expected) => {
    const h = makePlayer();
    h.player.getState().setSleepTimer(minutes);
    vi.setSystemTime(Date.now() + elapsed);
    h.player.getState().updateSleepTimer();
    const timer = h.player.getState().sleepTimer;
    if (expected === null) expect(timer).toEqual({ active: false, endTime: null, remainingSeconds: 0 });
    else expect(timer).toMatchObject({ active: true, remainingSeconds: expected });
  });

  it('a new timer replaces the running one; only one ticker runs', async () => {
    const h = makePlayer();
    h.player.getState().setSleepTimer(10);
    h.player.getState().setSleepTimer(1);
    const updates = vi.fn();
    h.player.subscribe(updates);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(updates).toHaveBeenCalledTimes(3);
    expect(h.player.getState().sleepTimer.remainingSeconds).toBe(57);
  });

  it('cancel resets the record and stops the ticker', async () => {
    const h = makePlayer();
    h.player.getState().setSleepTimer(5);
    h.player.getState().cancelSleepTimer();
    expect(h.player.getState().sleepTimer).toEqual({ active: false, endTime: null, remainingSeconds: 0 });
    const updates = vi.fn();
    h.player.subscribe(updates);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(updates).not.toHaveBeenCalled();
  });

  it.each([0, -3])('a timer of %s minutes ends at the next tick, a stopped player stays stopped', async (minutes) => {
    const h = makePlayer();
    h.player.getState().initAudio();
    h.player.getState().setSleepTimer(minutes);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(h.player.getState().sleepTimer.active).toBe(false);
    expect(h.player.getState().isPlaying).toBe(false);
    expect(h.audios[0].loads).toBe(0);
  });

  it('an idle timer ignores ticks', () => {
    const h = makePlayer();
    const before = h.player.getState();
    h.player.getState().updateSleepTimer();
    expect(h.player.getState()).toBe(before);
  });

  it('toggleDnd flips the flag and twice restores it', () => {
    const h = makePlayer();
    expect(h.player.getState().dndMode).toBe(false);
    h.player.getState().toggleDnd();
    expect(h.player.getState().dndMode).toBe(true);
    h.player.getState().toggleDnd();
    expect(h.player.getState().dndMode).toBe(false);
  });
});
