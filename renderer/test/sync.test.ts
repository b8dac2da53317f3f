import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createBridge } from '../src/bridge/bridge';
import { buildSnapshot, parseSnapshot, parseVolumeWord, wireMainWindow, wireMiniWindow } from '../src/app/sync';
import { createMirrorStore } from '../src/stores/mirrorStore';
import { FakeHost, flush, noHostBridge } from './fakes';
import { makePlayer } from './playerHarness';

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function hostAndBridge(label = 'main') {
  const host = new FakeHost(label);
  for (const name of ['relay_radio_state', 'relay_freq_data', 'relay_radio_command', 'request_radio_state']) {
    host.replies.set(name, null);
  }
  const api = createBridge({ host: () => host, userAgent: () => '' });
  return { host, api };
}

const relayed = (host: FakeHost, name: string) =>
  host.calls.filter((c) => c.name === name).map((c) => (c.args as { json: string }).json);

describe('snapshot', () => {
  it('lists its members and the now-playing members in the fixed order', () => {
    const h = makePlayer();
    h.player.setState({
      isMuted: true,
      volume: 0.5,
      // deliberately out of order, with a member that does not belong in the snapshot
      nowPlaying: {
        stationName: 'S',
        listeners: 3,
        isLive: false,
        artUrl: '',
        album: 'Al',
        artist: 'Ar',
        title: 'Ti',
        extra: 1,
      } as never,
      history: [{ playedAt: '', title: 'h', artist: 'h', artUrl: '' }],
      error: 'x',
    });
    expect(buildSnapshot(h.player.getState())).toBe(
      '{"isPlaying":false,"isLoading":false,"isBuffering":false,"volume":0.5,"isMuted":true,' +
        '"nowPlaying":{"title":"Ti","artist":"Ar","album":"Al","artUrl":"","isLive":false,"listeners":3,"stationName":"S"},' +
        '"notice":null}',
    );
    h.player.setState({ nowPlaying: null });
    expect(JSON.parse(buildSnapshot(h.player.getState())).nowPlaying).toBeNull();
  });
});

describe('mirroring a snapshot in the mini window', () => {
  const defaults = {
    isPlaying: false,
    isLoading: false,
    isBuffering: false,
    volume: 0.7,
    isMuted: false,
    nowPlaying: null,
    notice: null,
  };
  it.each([
    ['not JSON', '{isPlaying', null],
    ['JSON null', 'null', null],
    ['a number', '5', defaults],
    ['a list', '[1,2]', defaults],
    ['an empty object', '{}', defaults],
    ['null members', '{"isPlaying":null,"volume":null,"nowPlaying":null}', defaults],
    ['no volume', '{"isPlaying":true}', { ...defaults, isPlaying: true }],
    ['volume 0', '{"volume":0,"isMuted":true}', { ...defaults, volume: 0, isMuted: true }],
    [
      'a full snapshot',
      '{"isPlaying":true,"isLoading":false,"isBuffering":true,"volume":0.3,"isMuted":false,"nowPlaying":{"title":"T"}}',
      {
        ...defaults,
        isPlaying: true,
        isBuffering: true,
        volume: 0.3,
        nowPlaying: { title: 'T', artist: '', album: '', artUrl: '', isLive: false, listeners: 0, stationName: '' },
      },
    ],
    [
      'a record with loose members, drawn as text and numbers',
      '{"nowPlaying":{"title":5,"artist":["A"],"listeners":"7","isLive":1,"artUrl":null}}',
      {
        ...defaults,
        nowPlaying: { title: '5', artist: 'A', album: '', artUrl: '', isLive: true, listeners: 7, stationName: '' },
      },
    ],
    ['a record that is not an object', '{"nowPlaying":"x"}', defaults],
    ['a notice', '{"notice":"reconnecting"}', { ...defaults, notice: 'reconnecting' }],
    ['a notice the page does not know', '{"notice":"toString"}', defaults],
    ['a notice that is not text', '{"notice":["lost"]}', defaults],
  ])('%s -> %j', (_name, payload, expected) => {
    expect(parseSnapshot(payload)).toEqual(expected);
  });
});

describe('main window wiring', () => {
  it('starts the audio, then broadcasts every store update (not the start itself)', async () => {
    const { host, api } = hostAndBridge();
    const h = makePlayer();
    h.fetch.mockImplementation(() => new Promise(() => undefined));
    wireMainWindow(h.player, api);
    expect(h.audios).toHaveLength(1);
    expect(relayed(host, 'relay_radio_state')).toEqual([]);
    h.player.getState().toggleDnd();
    h.player.getState().setVolume(0.2);
    const sent = relayed(host, 'relay_radio_state');
    expect(sent).toHaveLength(2);
    expect(JSON.parse(sent[1])).toMatchObject({ volume: 0.2, isPlaying: false });
  });

  it('answers radio-request-state with a snapshot', async () => {
    const { host, api } = hostAndBridge();
    const h = makePlayer();
    wireMainWindow(h.player, api);
    await flush();
    host.calls.length = 0;
    host.emit('radio-request-state', null);
    expect(relayed(host, 'relay_radio_state')).toEqual([buildSnapshot(h.player.getState())]);
  });

  it.each([
    ['togglePlay', 1],
    ['play', 0],
    ['pause', 0],
    ['TogglePlay', 0],
    ['', 0],
    [null, 0],
  ])('radio-execute %j toggles playback %s times', async (word, starts) => {
    const { host, api } = hostAndBridge();
    const h = makePlayer();
    wireMainWindow(h.player, api);
    await flush();
    host.emit('radio-execute', word);
    expect(h.audios[0].loads).toBe(starts);
  });

  it.each([
    ['setVolume:0.25', 0.25],
    ['setVolume:0', 0],
    ['setVolume:1', 1],
    ['setVolume:1.0', 1],
    ['setVolume:0.0001', 0.0001],
    ['setVolume:1.5', null],
    ['setVolume:-0.5', null],
    ['setVolume:NaN', null],
    ['setVolume:Infinity', null],
    ['setVolume:1e-3', null],
    ['setVolume:0x1', null],
    ['setVolume: 0.5', null],
    ['setVolume:0.5 ', null],
    ['setVolume:0.5;togglePlay', null],
    ['setVolume:', null],
    ['setvolume:0.5', null],
    ['0.5', null],
    [0.5, null],
    [null, null],
  ])('reads the volume word %j as %j', (word, volume) => {
    expect(parseVolumeWord(word)).toBe(volume);
  });

  it.each([
    ['setVolume:0.25', 0.25, false],
    ['setVolume:0', 0, true],
    ['setVolume:2', 0.7, false],
    ['setVolume:NaN', 0.7, false],
  ])('radio-execute %j leaves volume %s (muted %s) and starts nothing', async (word, volume, muted) => {
    const { host, api } = hostAndBridge();
    const h = makePlayer();
    wireMainWindow(h.player, api);
    await flush();
    host.calls.length = 0;
    host.emit('radio-execute', word);
    expect(h.player.getState()).toMatchObject({ volume, isMuted: muted });
    expect(h.audios[0].volume).toBe(volume);
    expect(h.audios[0].loads).toBe(0);
    // The change goes out at once, so the host sees what it asked for.
    const sent = relayed(host, 'relay_radio_state');
    expect(sent.length > 0).toBe(volume !== 0.7);
  });

  it('sends an unchanged snapshot every second while the sleep timer runs', async () => {
    const { host, api } = hostAndBridge();
    const h = makePlayer();
    h.fetch.mockImplementation(() => new Promise(() => undefined));
    wireMainWindow(h.player, api);
    h.player.getState().setSleepTimer(10);
    host.calls.length = 0;
    await vi.advanceTimersByTimeAsync(3000);
    const sent = relayed(host, 'relay_radio_state');
    expect(sent).toHaveLength(3);
    expect(new Set(sent).size).toBe(1);
  });

  it('a failing broadcast is ignored and the next update sends again', async () => {
    const { host, api } = hostAndBridge();
    const h = makePlayer();
    wireMainWindow(h.player, api);
    // The first poll's update is sent first; the failure is the next update's.
    await h.player.getState().fetchNowPlaying();
    const before = relayed(host, 'relay_radio_state').length;
    let calls = 0;
    host.replies.set('relay_radio_state', () => (++calls === 1 ? new Error('relay gone') : null));
    expect(() => h.player.getState().toggleDnd()).not.toThrow();
    h.player.getState().toggleDnd();
    await flush();
    expect(relayed(host, 'relay_radio_state')).toHaveLength(before + 2);
    expect(calls).toBe(2);
  });

  it('teardown cleans up, ends the subscription and drains every radio listener', async () => {
    const { host, api } = hostAndBridge();
    const h = makePlayer();
    const teardown = wireMainWindow(h.player, api);
    await flush();
    h.player.getState().play();
    teardown();
    await flush();
    expect(h.player.getState().audioContext).toBeNull();
    expect(host.unlistenOrder).toEqual(['radio-execute', 'radio-request-state']);
    host.calls.length = 0;
    h.player.getState().toggleDnd();
    host.emit('radio-execute', 'togglePlay');
    expect(relayed(host, 'relay_radio_state')).toEqual([]);
  });

  it('runs alone without a bridge', () => {
    const h = makePlayer();
    const teardown = wireMainWindow(h.player, noHostBridge());
    h.player.getState().toggleDnd();
    expect(h.audios).toHaveLength(1);
    expect(() => teardown()).not.toThrow();
  });
});

describe('mini window wiring', () => {
  it('asks for the state at once and mirrors the snapshots it then receives', async () => {
    const { host, api } = hostAndBridge('mini');
    const mirror = createMirrorStore(api);
    wireMiniWindow(mirror, api);
    expect(host.callNames()).toContain('request_radio_state');
    host.emit('radio-state', '{"isPlaying":true,"volume":0.4,"nowPlaying":{"title":"Song"}}');
    expect(mirror.getState()).toMatchObject({ isPlaying: true, volume: 0.4, nowPlaying: { title: 'Song' } });
    host.emit('radio-state', '{"isPlaying":false,"nowPlaying":null}');
    expect(mirror.getState()).toMatchObject({ isPlaying: false, volume: 0.7, nowPlaying: null });
    host.emit('radio-state', 'null');
    host.emit('radio-state', 'garbage');
    expect(mirror.getState()).toMatchObject({ isPlaying: false, volume: 0.7 });
  });

  it('keeps its defaults until the first snapshot and sends nothing on its own', () => {
    const { host, api } = hostAndBridge('mini');
    const mirror = createMirrorStore(api);
    wireMiniWindow(mirror, api);
    expect(mirror.getState()).toMatchObject({ isPlaying: false, volume: 0.7, nowPlaying: null });
    expect(relayed(host, 'relay_radio_state')).toEqual([]);
    expect(host.callNames()).not.toContain('relay_radio_command');
  });

  it('does not see a snapshot before its subscription is confirmed, and then asks again', async () => {
    const { host, api } = hostAndBridge('mini');
    const mirror = createMirrorStore(api);
    host.autoConfirm = false;
    wireMiniWindow(mirror, api);
    const requests = () => host.callNames().filter((n) => n === 'request_radio_state').length;
    expect(requests()).toBe(1);
    // the real host only delivers to listeners it has registered; model that
    const early = host.listeners.find((l) => l.event === 'radio-state')!;
    early.active = false;
    host.emit('radio-state', '{"isPlaying":true}');
    expect(mirror.getState().isPlaying).toBe(false);
    early.active = true;
    host.confirmAll();
    await flush();
    expect(requests()).toBe(2);
    host.emit('radio-state', '{"isPlaying":true}');
    expect(mirror.getState().isPlaying).toBe(true);
  });

  it.each([
    ['a snapshot was already mirrored', true, 1],
    ['nothing was mirrored yet', false, 2],
  ])('when the subscription is confirmed and %s, it sends %s request(s) in all', async (_name, early, expected) => {
    const { host, api } = hostAndBridge('mini');
    const mirror = createMirrorStore(api);
    host.autoConfirm = false;
    wireMiniWindow(mirror, api);
    if (early) host.emit('radio-state', '{"isPlaying":true}');
    host.confirmAll();
    await flush();
    expect(host.callNames().filter((n) => n === 'request_radio_state')).toHaveLength(expected);
  });

  it('does not ask again when the host refuses the subscription', async () => {
    const { host, api } = hostAndBridge('mini');
    host.listen.mockImplementation(() => Promise.reject(new Error('not allowed')));
    const mirror = createMirrorStore(api);
    wireMiniWindow(mirror, api);
    await flush();
    expect(host.callNames().filter((n) => n === 'request_radio_state')).toHaveLength(1);
  });

  it('the play button sends the command word, which toggles the main window', async () => {
    const { host, api: mainApi } = hostAndBridge('main');
    const miniApi = createBridge({ host: () => host, userAgent: () => '' });
    const main = makePlayer();
    const mini = createMirrorStore(miniApi);
    wireMainWindow(main.player, mainApi);
    wireMiniWindow(mini, miniApi);
    await flush();
    // the fake host relays commands and snapshots like the real one
    host.replies.set('relay_radio_command', (args: { cmd: string }) => {
      host.emit('radio-execute', args.cmd);
      return null;
    });
    host.replies.set('relay_radio_state', (args: { json: string }) => {
      host.emit('radio-state', args.json);
      return null;
    });
    mini.getState().togglePlay();
    await flush();
    expect(main.audios[0].loads).toBe(1);
    expect(mini.getState().isLoading).toBe(true);
    main.audios[0].fire('playing');
    expect(mini.getState()).toMatchObject({ isPlaying: true, isLoading: false });
    mini.getState().togglePlay();
    await flush();
    expect(main.player.getState().isPlaying).toBe(false);
    expect(mini.getState().isPlaying).toBe(false);
  });

  it('teardown drains the radio listeners', async () => {
    const { host, api } = hostAndBridge('mini');
    const mirror = createMirrorStore(api);
    const teardown = wireMiniWindow(mirror, api);
    await flush();
    teardown();
    await flush();
    expect(host.unlistenOrder).toEqual(['radio-state']);
  });

  it('shows defaults without a bridge', () => {
    const mirror = createMirrorStore(noHostBridge());
    expect(() => wireMiniWindow(mirror, noHostBridge())()).not.toThrow();
    expect(mirror.getState().volume).toBe(0.7);
  });
});
