import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ElectronAPI } from '../src/bridge/types';
import {
  buildConfigFileRecord,
  buildStationGroups,
  configFileText,
  resolveBases,
  RELEASE_SERVICE_BASE,
  RELEASE_STATION_BASE,
} from '../src/config/stationDefaults';
import {
  createConfigStore,
  isValidRemoteConfig,
  nowPlayingUrlOf,
  pollIntervalOf,
  startConfigLoad,
  streamUrlOf,
} from '../src/stores/configStore';
import { jsonResponse, noHostBridge } from './fakes';
import { TEST_BASES } from './playerHarness';

const goodRecord = () => ({
  version: '2.0.0',
  updatedAt: '2026-05-01T00:00:00Z',
  stream: { primary: 'https://other.example/live.mp3' },
  api: { nowPlaying: 'https://other.example/np' },
  embeds: { schedule: 's' },
  social: { website: 'w' },
  contact: { email: 'e' },
  app: { name: 'Lumra FM' },
});

function storeWith(options: { fetchJson?: (url: string) => Promise<unknown>; pageFetch?: typeof fetch }) {
  const api = options.fetchJson
    ? ({ hosted: true, fetchJson: vi.fn(options.fetchJson) } as unknown as ElectronAPI)
    : noHostBridge();
  const store = createConfigStore({ bases: TEST_BASES, bridge: api, fetch: () => options.pageFetch });
  return { store, api };
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe('remote record validity', () => {
  const withGroup = (name: string, value: unknown) => ({ ...goodRecord(), [name]: value });
  const without = (name: string) => {
    const r: Record<string, unknown> = goodRecord();
    delete r[name];
    return r;
  };
  it.each([
    ['a complete record', goodRecord(), true],
    ['an empty stream object', withGroup('stream', {}), true],
    ['a group given as non-empty text', withGroup('social', 'x'), true],
    ['a group given as a number', withGroup('app', 7), true],
    ['a group given as true', withGroup('embeds', true), true],
    ['null', null, false],
    ['a number', 5, false],
    ['a text', 'config', false],
    ['an array', [1, 2], false],
    ['an empty object', {}, false],
    ...(['stream', 'api', 'embeds', 'social', 'contact', 'app'] as const).flatMap((g) => [
      [`no ${g}`, without(g), false] as [string, unknown, boolean],
      [`${g} null`, withGroup(g, null), false] as [string, unknown, boolean],
      [`${g} false`, withGroup(g, false), false] as [string, unknown, boolean],
      [`${g} 0`, withGroup(g, 0), false] as [string, unknown, boolean],
      [`${g} empty text`, withGroup(g, ''), false] as [string, unknown, boolean],
    ]),
  ])('%s -> %s', (_name, value, expected) => {
    expect(isValidRemoteConfig(value)).toBe(expected);
  });
});

describe('configuration store', () => {
  it('starts from the built-in record', () => {
    const { store } = storeWith({});
    const s = store.getState();
    expect(s.loaded).toBe(false);
    expect(s.source).toBe('default');
    expect(s.stream.primary).toBe('http://127.0.0.1:8780/listen/lumra-fm/radio.mp3');
    expect(s.api.nowPlaying).toBe('http://127.0.0.1:8780/api/nowplaying/lumra-fm');
    expect(s.app.nowPlayingInterval).toBe(15000);
  });

  it('takes a valid remote record through the bridge, replacing each group whole', async () => {
    const info = vi.spyOn(console, 'info').mockImplementation(() => undefined);
    const remote = { ...goodRecord(), extra: { any: 1 } };
    const { store, api } = storeWith({ fetchJson: async () => remote });
    await store.getState().init();
    expect(api!.fetchJson).toHaveBeenCalledWith('http://127.0.0.1:8781/desktop/config.json');
    const s = store.getState();
    expect(s.source).toBe('remote');
    expect(s.loaded).toBe(true);
    expect(s.stream).toEqual({ primary: 'https://other.example/live.mp3' });
    expect(s.stream.fallback).toBeUndefined();
    expect(s.version).toBe('2.0.0');
    expect(s.extra).toEqual({ any: 1 });
    expect(info).toHaveBeenCalledWith('[RemoteConfig] Loaded from remote:', '2.0.0', '2026-05-01T00:00:00Z');
  });

  it.each([
    ['null (host fetch failed)', null],
    ['a record without contact', (() => ({ ...goodRecord(), contact: undefined }))()],
    ['a record whose api is 0', { ...goodRecord(), api: 0 }],
    ['a list', [goodRecord()]],
  ])('rejects %s whole and keeps the built-in record', async (_name, payload) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { store } = storeWith({ fetchJson: async () => payload });
    await store.getState().init();
    const s = store.getState();
    expect(s.source).toBe('default');
    expect(s.loaded).toBe(true);
    expect(s.stream).toEqual(buildStationGroups(TEST_BASES).stream);
    expect(s.contact).toEqual(buildStationGroups(TEST_BASES).contact);
    expect(warn).toHaveBeenCalledWith('[RemoteConfig] Remote payload invalid — using hardcoded defaults');
  });

  it('cannot have its own action or status replaced by the remote record', async () => {
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    const payload = JSON.parse(
      JSON.stringify({ ...goodRecord(), init: 'x', loaded: 'no', source: 'evil' }).replace(
        '"version"',
        '"__proto__":{"polluted":true},"version"',
      ),
    );
    const { store } = storeWith({ fetchJson: async () => payload });
    await store.getState().init();
    const s = store.getState() as unknown as Record<string, unknown>;
    expect(typeof s.init).toBe('function');
    expect(s.loaded).toBe(true);
    expect(s.source).toBe('remote');
    expect(s.polluted).toBeUndefined();
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });

  describe('without the bridge (development proxy route)', () => {
    it('reads the relative proxy address with the page fetch', async () => {
      vi.spyOn(console, 'info').mockImplementation(() => undefined);
      const pageFetch = vi.fn(async () => jsonResponse(goodRecord()));
      const { store } = storeWith({ pageFetch: pageFetch as unknown as typeof fetch });
      await store.getState().init();
      expect(pageFetch).toHaveBeenCalledWith('/api-lumrafm/desktop/config.json');
      expect(store.getState().source).toBe('remote');
    });

    it('treats a non-success status as an invalid payload', async () => {
      const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
      const pageFetch = vi.fn(async () => jsonResponse(goodRecord(), 404));
      const { store } = storeWith({ pageFetch: pageFetch as unknown as typeof fetch });
      await store.getState().init();
      expect(store.getState().source).toBe('default');
      expect(warn).toHaveBeenCalledWith('[RemoteConfig] Remote payload invalid — using hardcoded defaults');
    });

    it.each([
      ['the request cannot be made', async () => Promise.reject(new TypeError('Failed to fetch'))],
      ['the body is not JSON', async () => jsonResponse('<html>not json')],
    ])('warns "Fetch failed" when %s', async (_name, impl) => {
      const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
      const { store } = storeWith({ pageFetch: vi.fn(impl) as unknown as typeof fetch });
      await expect(store.getState().init()).resolves.toBeUndefined();
      expect(store.getState()).toMatchObject({ loaded: true, source: 'default' });
      expect(warn).toHaveBeenCalledWith('[RemoteConfig] Fetch failed — using hardcoded defaults:', expect.any(Error));
    });

    it('with neither bridge nor fetch it ends in the built-in record', async () => {
      vi.spyOn(console, 'warn').mockImplementation(() => undefined);
      const { store } = storeWith({});
      await store.getState().init();
      expect(store.getState()).toMatchObject({ loaded: true, source: 'default' });
    });
  });
});

describe('reads with fallbacks', () => {
  const builtInStream = 'http://127.0.0.1:8780/listen/lumra-fm/radio.mp3';
  const builtInNowPlaying = 'http://127.0.0.1:8780/api/nowplaying/lumra-fm';
  it.each([
    [{ primary: 'https://x/s.mp3' }, 'https://x/s.mp3'],
    [{ primary: '' }, builtInStream],
    [{}, builtInStream],
    [{ primary: null }, builtInStream],
    ['text group', builtInStream],
    [7, builtInStream],
  ])('stream %j -> %s', (stream, expected) => {
    expect(streamUrlOf({ stream } as never, TEST_BASES)).toBe(expected);
  });

  it.each([
    [{ nowPlaying: 'https://x/np' }, 'https://x/np'],
    [{ nowPlaying: '' }, builtInNowPlaying],
    [{}, builtInNowPlaying],
  ])('api %j -> %s', (api, expected) => {
    expect(nowPlayingUrlOf({ api } as never, TEST_BASES)).toBe(expected);
  });

  it.each([
    [{ nowPlayingInterval: 5000 }, 5000],
    [{ nowPlayingInterval: 7000 }, 7000],
    [{ nowPlayingInterval: 600000 }, 600000],
    [{ nowPlayingInterval: 4999 }, 15000],
    [{ nowPlayingInterval: 600001 }, 15000],
    [{ nowPlayingInterval: 0 }, 15000],
    [{ nowPlayingInterval: -1 }, 15000],
    [{ nowPlayingInterval: 'abc' }, 15000],
    [{ nowPlayingInterval: '7000' }, 15000],
    [{ nowPlayingInterval: null }, 15000],
    [{}, 15000],
  ])('app %j -> interval %s', (app, expected) => {
    expect(pollIntervalOf({ app } as never)).toBe(expected);
  });
});

describe('built-in record and its file copy', () => {
  it.each([
    [undefined, undefined, RELEASE_STATION_BASE, RELEASE_SERVICE_BASE],
    ['', '  ', RELEASE_STATION_BASE, RELEASE_SERVICE_BASE],
    ['http://127.0.0.1:8780/', 'http://127.0.0.1:8781//', 'http://127.0.0.1:8780', 'http://127.0.0.1:8781'],
  ])('build settings %j, %j give %s and %s', (station, service, expectedStation, expectedService) => {
    expect(resolveBases(station, service)).toEqual({ station: expectedStation, service: expectedService });
  });

  it('puts the build settings into every address', () => {
    const groups = buildStationGroups(resolveBases('https://s.example', 'https://m.example'));
    expect(groups.stream).toEqual({
      primary: 'https://s.example/listen/lumra-fm/radio.mp3',
      fallback: 'https://s.example/listen/lumra-fm/radio.mp3?type=http',
    });
    expect(groups.api).toEqual({
      nowPlaying: 'https://s.example/api/nowplaying/lumra-fm',
      history: 'https://s.example/api/station/lumra-fm/history',
    });
    expect(groups.embeds).toEqual({
      schedule: 'https://s.example/public/lumra-fm/schedule/embed',
      history: 'https://s.example/public/lumra-fm/history',
    });
    expect(groups.app.promotionsUrl).toBe('https://m.example/promotion/ads.json');
    expect(groups.social.website).toBe('https://m.example/');
    expect(groups.app.name).toBe('Lumra FM');
    expect(groups.app.tagline).toBe('Velasondra - Memorial Radio Station');
  });

  it('writes the file with members in order, two-space indent and CRLF line ends', () => {
    const bases = resolveBases('https://s.example', 'https://m.example');
    const text = configFileText(bases);
    expect(text.split('\r\n').length).toBeGreaterThan(30);
    expect(text.replace(/\r\n/g, '')).not.toContain('\n');
    expect(text).toMatch(
      /^\{\r\n {2}"version": "1\.0\.0",\r\n {2}"updatedAt": "2026-03-12T00:00:00Z",\r\n {2}"stream": \{\r\n {4}"primary"/,
    );
    const parsed = JSON.parse(text);
    expect(Object.keys(parsed)).toEqual([
      'version',
      'updatedAt',
      'stream',
      'api',
      'embeds',
      'social',
      'contact',
      'app',
    ]);
    expect(Object.keys(parsed.social)).toEqual(['website', 'facebook', 'instagram', 'googlePlay', 'hosting']);
    expect(Object.keys(parsed.contact)).toEqual(['phone', 'phone2', 'email', 'address']);
    expect(Object.keys(parsed.app)).toEqual(['name', 'tagline', 'nowPlayingInterval', 'promotionsUrl']);
    const groups = buildStationGroups(bases);
    const { instagram: fileInstagram, ...fileSocial } = parsed.social;
    const { instagram: builtInInstagram, ...builtInSocial } = groups.social;
    expect(fileSocial).toEqual(builtInSocial);
    expect(fileInstagram).not.toBe(builtInInstagram);
    expect(new URL(fileInstagram).pathname).toBe(new URL(builtInInstagram!).pathname);
    expect(parsed.stream).toEqual(groups.stream);
    expect(buildConfigFileRecord(bases).app).toEqual(groups.app);
  });
});

describe('configuration load', () => {
  beforeEach(() => vi.spyOn(console, 'info').mockImplementation(() => undefined));
  afterEach(() => vi.restoreAllMocks());

  it('logs the source and the stream address once the load has finished', async () => {
    const api = { hosted: true, fetchJson: vi.fn(async () => null) } as unknown as ElectronAPI;
    const config = createConfigStore({ bases: TEST_BASES, bridge: api, fetch: () => undefined });
    await startConfigLoad(config);
    expect(console.info).toHaveBeenCalledWith(
      '[App] Remote config — source:',
      'default',
      '| stream:',
      'http://127.0.0.1:8780/listen/lumra-fm/radio.mp3',
    );
  });

  it('names the remote stream after a remote load', async () => {
    const remote = {
      stream: { primary: 'https://r/s.mp3' },
      api: 1,
      embeds: 1,
      social: 1,
      contact: 1,
      app: 1,
    };
    const pageFetch = vi.fn(async () => jsonResponse(remote));
    const config = createConfigStore({
      bases: TEST_BASES,
      bridge: noHostBridge(),
      fetch: () => pageFetch as unknown as typeof fetch,
    });
    await startConfigLoad(config);
    expect(console.info).toHaveBeenCalledWith(
      '[App] Remote config — source:',
      'remote',
      '| stream:',
      'https://r/s.mp3',
    );
  });
});
