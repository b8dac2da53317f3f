import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PLAY_FAILED_TEXT, STREAM_FAILED_TEXT } from '../src/stores/playerStore';
import { STALL_BUSY_MS, STALL_CHECK_MS, STALL_DEAD_MS } from '../src/stores/stallWatch';
import { flush } from './fakes';
import { makePlayer } from './playerHarness';

const KEY = 'lumrafm_auto_reconnect';

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-06-01T21:00:00Z'));
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function playing(autoReconnect: boolean) {
  const h = makePlayer({ storage: { [KEY]: autoReconnect ? '1' : '0' } });
  h.player.getState().initAudio();
  h.player.getState().play();
  await flush();
  const audio = h.audios[0];
  audio.fire('playing');
  await vi.advanceTimersByTimeAsync(5000);
  const shown = () => {
    const s = h.player.getState();
    return { isPlaying: s.isPlaying, isLoading: s.isLoading, isBuffering: s.isBuffering, error: s.error };
  };
  return { h, audio, shown };
}

const PLAYING = { isPlaying: true, isLoading: false, isBuffering: false, error: null };
const BUSY = { ...PLAYING, isBuffering: true };

describe('the busy mark follows the sound', () => {
  it('a sound that flows shows no mark, however long', async () => {
    const { shown } = await playing(true);
    await vi.advanceTimersByTimeAsync(STALL_DEAD_MS * 4);
    expect(shown()).toEqual(PLAYING);
  });

  it('a clock that stops with no event shows the mark within the busy time, and sound back clears it', async () => {
    const { audio, shown } = await playing(true);
    audio.starve();
    await vi.advanceTimersByTimeAsync(STALL_BUSY_MS - STALL_CHECK_MS);
    expect(shown()).toEqual(PLAYING);
    await vi.advanceTimersByTimeAsync(STALL_CHECK_MS);
    expect(shown()).toEqual(BUSY);
    // The engine sends neither "canplay" nor "playing" when data comes back.
    audio.flow();
    await vi.advanceTimersByTimeAsync(STALL_CHECK_MS * 2);
    expect(shown()).toEqual(PLAYING);
  });

  it('"waiting" shows the mark at once; it stays through "canplay" and goes when the clock moves', async () => {
    const { audio, shown } = await playing(true);
    audio.starve();
    audio.fire('waiting');
    expect(shown()).toEqual(BUSY);
    audio.fire('canplay');
    await vi.advanceTimersByTimeAsync(STALL_CHECK_MS * 3);
    expect(shown()).toEqual(BUSY);
    audio.flow();
    await vi.advanceTimersByTimeAsync(STALL_CHECK_MS * 2);
    expect(shown()).toEqual(PLAYING);
  });

  it('a paused player is watched no more: nothing changes while it rests', async () => {
    const { h, audio, shown } = await playing(true);
    h.player.getState().pause();
    const loads = audio.loads;
    await vi.advanceTimersByTimeAsync(STALL_DEAD_MS * 4);
    expect(shown()).toEqual({ isPlaying: false, isLoading: false, isBuffering: false, error: null });
    expect(audio.loads).toBe(loads);
  });
});

describe('a clock that stays stopped is a dropped connection', () => {
  it('with the setting on, the dead connection is closed and a new one opened', async () => {
    const { audio, shown } = await playing(true);
    audio.starve();
    await vi.advanceTimersByTimeAsync(STALL_DEAD_MS - STALL_CHECK_MS);
    expect(audio.loads).toBe(1);
    await vi.advanceTimersByTimeAsync(STALL_CHECK_MS);
    expect(audio.src).toBe('');
    expect(shown()).toEqual(BUSY);
    await vi.advanceTimersByTimeAsync(2000);
    expect(audio.loads).toBe(2);
    expect(audio.sources[1]).not.toBe(audio.sources[0]);
    audio.fire('playing');
    expect(shown()).toEqual(PLAYING);
  });

  it('with the setting off, the player stops and says the stream was lost', async () => {
    const { audio, shown } = await playing(false);
    audio.starve();
    await vi.advanceTimersByTimeAsync(STALL_DEAD_MS);
    expect(audio.src).toBe('');
    expect(shown()).toEqual({ isPlaying: false, isLoading: false, isBuffering: false, error: STREAM_FAILED_TEXT });
    // The emptied source's own error report changes nothing, and nothing is tried.
    audio.fire('error');
    await vi.advanceTimersByTimeAsync(STALL_DEAD_MS * 4);
    expect(audio.loads).toBe(1);
    expect(shown().error).toBe(STREAM_FAILED_TEXT);
  });

  it('a start that never sounds is given up after the same time', async () => {
    const h = makePlayer({ storage: { [KEY]: '0' } });
    h.player.getState().initAudio();
    h.player.getState().play();
    await vi.advanceTimersByTimeAsync(STALL_DEAD_MS - STALL_CHECK_MS);
    expect(h.player.getState().isLoading).toBe(true);
    await vi.advanceTimersByTimeAsync(STALL_CHECK_MS);
    // It never played, so it was never lost: it could not be reached.
    expect(h.player.getState()).toMatchObject({ isPlaying: false, isLoading: false, error: PLAY_FAILED_TEXT });
  });
});

describe('a stop the listener asked for is no failure', () => {
  it.each([
    ['a pause', (h: ReturnType<typeof makePlayer>) => h.player.getState().pause()],
    ['a toggle', (h: ReturnType<typeof makePlayer>) => h.player.getState().togglePlay()],
    [
      'the sleep timer',
      (h: ReturnType<typeof makePlayer>) => {
        h.player.getState().setSleepTimer(0);
        vi.advanceTimersByTime(1000);
      },
    ],
  ])('%s, then the emptied source reports its failure (code 4): no error is recorded', async (_, stop) => {
    for (const autoReconnect of [false, true]) {
      const { h, audio, shown } = await playing(autoReconnect);
      stop(h);
      audio.fire('error');
      await vi.advanceTimersByTimeAsync(STALL_DEAD_MS * 2);
      expect(shown()).toEqual({ isPlaying: false, isLoading: false, isBuffering: false, error: null });
      expect(audio.loads).toBe(1);
    }
  });
});
