import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { wireNetworkRestored } from '../src/app/networkRestored';
import { createBridge } from '../src/bridge/bridge';
import { createReconnector } from '../src/stores/reconnect';
import { FakeHost, flush } from './fakes';
import { makePlayer } from './playerHarness';

// A sign that the network is back (or the machine woke) cuts a waiting reconnect's wait short:
// the schedule, the player's action and the page's listener for the host's event.

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-06-01T22:00:00Z'));
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the schedule, told to try now', () => {
  it('makes the waiting try at once, and the next failure waits the next step of the back-off', async () => {
    const tries: number[] = [];
    const start = Date.now();
    const reconnector = createReconnector(() => tries.push(Date.now() - start));
    reconnector.failed();
    await vi.advanceTimersByTimeAsync(500);
    expect(reconnector.retryNow()).toBe(true);
    expect(tries).toEqual([500]);
    // The try that was waiting does not come a second time at its old moment.
    await vi.advanceTimersByTimeAsync(1500);
    expect(tries).toEqual([500]);
    reconnector.failed();
    await vi.advanceTimersByTimeAsync(3999);
    expect(tries).toEqual([500]);
    await vi.advanceTimersByTimeAsync(1);
    expect(tries).toEqual([500, 6000]);
  });

  it.each([
    ['before any drop', () => undefined],
    ['while the try it made is under way', (r: ReturnType<typeof createReconnector>) => (r.failed(), r.retryNow())],
    ['after the schedule was stopped', (r: ReturnType<typeof createReconnector>) => (r.failed(), r.stop())],
  ])('does nothing %s', async (_, before) => {
    const attempt = vi.fn();
    const reconnector = createReconnector(attempt);
    before(reconnector);
    const made = attempt.mock.calls.length;
    expect(reconnector.retryNow()).toBe(false);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(attempt.mock.calls.length).toBe(made);
  });
});

/** A player whose stream dropped while it played, with "Reconnect automatically" as given. */
async function dropped(autoReconnect: boolean) {
  const h = makePlayer({ storage: { lumrafm_auto_reconnect: autoReconnect ? '1' : '0' } });
  h.player.getState().initAudio();
  h.player.getState().play();
  await flush();
  const audio = h.audios[0];
  audio.fire('playing');
  audio.fire('error');
  return { h, audio };
}

describe('the player, told the network is back', () => {
  it('opens the stream again at once with a fresh address while a reconnect waits', async () => {
    const { h, audio } = await dropped(true);
    expect(audio.loads).toBe(1);
    await vi.advanceTimersByTimeAsync(10);
    h.player.getState().retryStreamNow();
    expect(audio.loads).toBe(2);
    expect(new Set(audio.sources).size).toBe(2);
    expect(h.player.getState().isBuffering).toBe(true);
    audio.fire('playing');
    expect(h.player.getState()).toMatchObject({ isPlaying: true, isBuffering: false, error: null });
  });

  it.each([
    [
      'playing well',
      async () => {
        const h = makePlayer({ storage: { lumrafm_auto_reconnect: '1' } });
        h.player.getState().initAudio();
        h.player.getState().play();
        await flush();
        h.audios[0].fire('playing');
        return h;
      },
    ],
    [
      'stopped by the listener during the tries',
      async () => {
        const { h } = await dropped(true);
        h.player.getState().pause();
        return h;
      },
    ],
    ['stopped by the drop, reconnecting off', async () => (await dropped(false)).h],
  ])('does nothing while %s', async (_, arrange) => {
    const h = await arrange();
    const loads = h.audios[0].loads;
    const before = h.player.getState();
    h.player.getState().retryStreamNow();
    expect(h.audios[0].loads).toBe(loads);
    expect(h.player.getState().isPlaying).toBe(before.isPlaying);
    expect(h.player.getState().error).toBe(before.error);
  });
});

describe("the page's listener", () => {
  it('hands the host\'s "network-restored" to the player, and nothing once unwired', async () => {
    const host = new FakeHost('main');
    const bridge = createBridge({ host: () => host, userAgent: () => '' });
    const { h, audio } = await dropped(true);
    const stop = wireNetworkRestored(h.player, bridge);
    await flush();
    expect(host.listeners.map((l) => l.event)).toContain('network-restored');

    host.emit('network-restored', 'wake');
    expect(audio.loads).toBe(2);

    audio.fire('error');
    stop();
    host.emit('network-restored', 'network');
    expect(audio.loads).toBe(2);
  });
});
