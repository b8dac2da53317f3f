import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PLAY_FAILED_TEXT, STREAM_FAILED_TEXT } from '../src/stores/playerStore';
import { RECONNECT_WINDOW_MS } from '../src/stores/reconnect';
import { flush } from './fakes';
import { makePlayer } from './playerHarness';

const KEY = 'lumrafm_auto_reconnect';

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-06-01T21:00:00Z'));
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

/** A player that has been playing the stream, with the setting as given. */
async function playing(autoReconnect: boolean) {
  const h = makePlayer({ storage: { [KEY]: autoReconnect ? '1' : '0' } });
  h.player.getState().initAudio();
  h.player.getState().play();
  await flush();
  const audio = h.audios[0];
  audio.fire('playing');
  const busy = () => {
    const s = h.player.getState();
    return { isPlaying: s.isPlaying, isLoading: s.isLoading, isBuffering: s.isBuffering, error: s.error };
  };
  return { h, audio, busy };
}

// How a stream goes away: the element fails, or the server closes and the element ends
// (pausing first, as media elements do).
const DROPS: Array<[string, (audio: ReturnType<typeof makePlayer>['audios'][0]) => void]> = [
  ['errors', (audio) => audio.fire('error')],
  [
    'ends',
    (audio) => {
      audio.ended = true;
      audio.paused = true;
      audio.fire('pause');
      audio.fire('ended');
    },
  ],
];

const RETRYING = { isPlaying: true, isLoading: false, isBuffering: true, error: null };
const STOPPED_WITH_ERROR = { isPlaying: false, isLoading: false, isBuffering: false, error: STREAM_FAILED_TEXT };

describe('the setting', () => {
  // On unless the listener switched it off: only an explicit "off" is kept as off.
  it.each([
    [{}, true],
    [{ [KEY]: '' }, true],
    [{ [KEY]: '1' }, true],
    [{ [KEY]: '0' }, false],
    [{ [KEY]: 'yes' }, true],
  ])('stored as %j reads %s', (storage, on) => {
    expect(makePlayer({ storage }).player.getState().autoReconnect).toBe(on);
  });

  it('stores "off" as such, so a new start keeps it, and "on" again', () => {
    const h = makePlayer();
    h.player.getState().setAutoReconnect(false);
    expect(h.storage.getItem(KEY)).toBe('0');
    expect(h.player.getState().autoReconnect).toBe(false);
    expect(makePlayer({ storage: { [KEY]: h.storage.getItem(KEY)! } }).player.getState().autoReconnect).toBe(false);
    h.player.getState().setAutoReconnect(true);
    expect(h.storage.getItem(KEY)).toBe('1');
    expect(h.player.getState().autoReconnect).toBe(true);
  });
});

it('an element that ends after the listener paused shows no error', async () => {
  const { h, audio, busy } = await playing(false);
  h.player.getState().pause();
  DROPS[1][1](audio);
  expect(busy()).toEqual({ isPlaying: false, isLoading: false, isBuffering: false, error: null });
});

it('a stream that ends with the setting off never shows stopped without the error on the way', async () => {
  // The element pauses first and ends in a second event; between the two, the views must not
  // show a player that stopped by itself without a word.
  const { h, audio } = await playing(false);
  const seen: Array<{ isPlaying: boolean; error: string | null }> = [];
  const stop = h.player.subscribe((s) => seen.push({ isPlaying: s.isPlaying, error: s.error }));
  DROPS[1][1](audio);
  stop();
  expect(seen.filter((s) => !s.isPlaying && s.error === null)).toEqual([]);
  expect(seen.at(-1)).toEqual({ isPlaying: false, error: STREAM_FAILED_TEXT });
});

describe.each(DROPS)('a stream that %s', (_, drop) => {
  it('with the setting off stops with the error text and is never tried again', async () => {
    const { audio, busy } = await playing(false);
    drop(audio);
    expect(busy()).toEqual(STOPPED_WITH_ERROR);
    await vi.advanceTimersByTimeAsync(RECONNECT_WINDOW_MS * 2);
    expect(audio.loads).toBe(1);
    expect(busy()).toEqual(STOPPED_WITH_ERROR);
  });

  it('with the setting on stays busy and is tried again with a fresh cache buster until it plays', async () => {
    const { audio, busy } = await playing(true);
    drop(audio);
    expect(busy()).toEqual(RETRYING);
    await vi.advanceTimersByTimeAsync(1999);
    expect(audio.loads).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(audio.loads).toBe(2);
    expect(busy()).toEqual(RETRYING);
    audio.fire('error');
    await vi.advanceTimersByTimeAsync(4000);
    expect(audio.loads).toBe(3);
    expect(new Set(audio.sources).size).toBe(3);
    for (const source of audio.sources) expect(source).toMatch(/\?ts=\d+$/);

    audio.fire('playing');
    expect(busy()).toEqual({ isPlaying: true, isLoading: false, isBuffering: false, error: null });
    await vi.advanceTimersByTimeAsync(RECONNECT_WINDOW_MS);
    expect(audio.loads).toBe(3);
  });

  it('with the setting on shows the could-not-reach state once the last try has failed', async () => {
    const { audio, busy } = await playing(true);
    drop(audio);
    let tries = 0;
    for (let elapsed = 0; elapsed <= RECONNECT_WINDOW_MS + 60_000; elapsed += 1000) {
      await vi.advanceTimersByTimeAsync(1000);
      if (audio.loads - 1 > tries) {
        tries = audio.loads - 1;
        audio.fire('error');
      }
    }
    expect(tries).toBe(23);
    // Tried for the whole window without once reaching it: "could not be reached".
    expect(busy()).toEqual({ ...STOPPED_WITH_ERROR, error: PLAY_FAILED_TEXT });
    // A late second report of the last failure starts nothing new.
    audio.fire('error');
    await vi.advanceTimersByTimeAsync(60_000);
    expect(audio.loads).toBe(24);
  });
});

describe('what ends the tries', () => {
  it.each([
    ['a pause', (h: ReturnType<typeof makePlayer>) => h.player.getState().pause()],
    ['a toggle of the busy control', (h: ReturnType<typeof makePlayer>) => h.player.getState().togglePlay()],
    [
      'the sleep timer',
      (h: ReturnType<typeof makePlayer>) => {
        h.player.getState().setSleepTimer(0);
        vi.advanceTimersByTime(1000);
      },
    ],
  ])('%s stops the player and no try follows', async (_, end) => {
    const { h, audio, busy } = await playing(true);
    audio.fire('error');
    end(h);
    // Emptying the source makes the element report a failure; that is not a drop.
    audio.fire('error');
    await vi.advanceTimersByTimeAsync(RECONNECT_WINDOW_MS);
    expect(audio.loads).toBe(1);
    expect(busy().isPlaying).toBe(false);
    expect(busy().isBuffering).toBe(false);
  });

  it('switching the setting off shows the error state and tries no more', async () => {
    const { h, audio, busy } = await playing(true);
    audio.fire('error');
    h.player.getState().setAutoReconnect(false);
    expect(busy()).toEqual(STOPPED_WITH_ERROR);
    await vi.advanceTimersByTimeAsync(RECONNECT_WINDOW_MS);
    expect(audio.loads).toBe(1);
  });
});

describe('with the setting on', () => {
  it("a pause by the listener followed by the emptied source's error is not retried", async () => {
    const { h, audio } = await playing(true);
    h.player.getState().pause();
    audio.fire('error');
    await vi.advanceTimersByTimeAsync(RECONNECT_WINDOW_MS);
    expect(audio.loads).toBe(1);
    // An error the listener caused is no error.
    expect(h.player.getState().error).toBeNull();
  });

  it('a refused play request is retried like a dropped stream', async () => {
    const h = makePlayer({ storage: { [KEY]: '1' } });
    h.player.getState().initAudio();
    const audio = h.audios[0];
    audio.playResults.push(Promise.reject(new Error('NotSupportedError')));
    h.player.getState().play();
    await flush();
    expect(h.player.getState()).toMatchObject(RETRYING);
    await vi.advanceTimersByTimeAsync(2000);
    expect(audio.loads).toBe(2);
  });

  it('a stream that never started is tried again too, and a new press starts over', async () => {
    const h = makePlayer({ storage: { [KEY]: '1' } });
    h.player.getState().initAudio();
    h.player.getState().play();
    const audio = h.audios[0];
    audio.fire('error');
    expect(h.player.getState()).toMatchObject(RETRYING);
    await vi.advanceTimersByTimeAsync(2000);
    audio.fire('error');
    // Pause and play again: the next failure waits the first, short delay again.
    h.player.getState().togglePlay();
    h.player.getState().togglePlay();
    expect(h.player.getState().isLoading).toBe(true);
    audio.fire('error');
    await vi.advanceTimersByTimeAsync(2000);
    expect(audio.loads).toBe(4);
  });

  it('without the setting a refused play request still reads the play error', async () => {
    const h = makePlayer({ storage: { [KEY]: '0' } });
    h.player.getState().initAudio();
    h.audios[0].playResults.push(Promise.reject(new Error('refused')));
    h.player.getState().play();
    await flush();
    expect(h.player.getState()).toMatchObject({ isLoading: false, error: PLAY_FAILED_TEXT });
  });
});

describe('two players on one page', () => {
  // The listener's wish is each store's own: a pause of one must not keep the other's drop from
  // being tried again.
  it("a pause of one leaves the other's stream wanted and tried again", async () => {
    const first = await playing(true);
    const second = await playing(true);
    second.h.player.getState().pause();
    first.audio.fire('error');
    expect(first.busy()).toEqual(RETRYING);
    await vi.advanceTimersByTimeAsync(2000);
    expect(first.audio.loads).toBe(2);
    expect(second.busy()).toEqual({ isPlaying: false, isLoading: false, isBuffering: false, error: null });
  });
});
