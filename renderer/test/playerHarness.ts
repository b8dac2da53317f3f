import { vi } from 'vitest';
import type { StoreApi } from 'zustand/vanilla';
import { resolveBases } from '../src/config/stationDefaults';
import { createConfigStore, type ConfigState } from '../src/stores/configStore';
import { createPlayerStore, type PlayerState } from '../src/stores/playerStore';
import { FakeAudio, FakeAudioContext, MemoryStorage, jsonResponse, noHostBridge } from './fakes';

export const TEST_BASES = resolveBases('http://127.0.0.1:8780', 'http://127.0.0.1:8781');

export interface PlayerHarness {
  player: StoreApi<PlayerState>;
  config: StoreApi<ConfigState>;
  storage: MemoryStorage;
  audios: FakeAudio[];
  contexts: FakeAudioContext[];
  fetch: ReturnType<typeof vi.fn>;
  webAudio: { available: boolean; suspended: boolean };
}

export function makePlayer(options: { storage?: Record<string, string> } = {}): PlayerHarness {
  const storage = new MemoryStorage(options.storage);
  const audios: FakeAudio[] = [];
  const contexts: FakeAudioContext[] = [];
  const webAudio = { available: true, suspended: false };
  const fetch = vi.fn(async (_url: string, _init?: { signal?: AbortSignal }) =>
    jsonResponse({ now_playing: { song: { title: 'T', artist: 'A' } } }),
  );
  const config = createConfigStore({ bases: TEST_BASES, bridge: noHostBridge(), fetch: () => undefined });
  const player = createPlayerStore({
    bases: TEST_BASES,
    config,
    storage: () => storage.asStorage(),
    now: () => Date.now(),
    createAudio: () => {
      const audio = new FakeAudio();
      audios.push(audio);
      return audio as unknown as HTMLAudioElement;
    },
    createAudioContext: () => {
      if (!webAudio.available) throw new Error('no Web Audio here');
      const context = new FakeAudioContext();
      if (webAudio.suspended) context.state = 'suspended';
      contexts.push(context);
      return context as unknown as AudioContext;
    },
    fetch: (url, init) => fetch(url, init),
    formatTime: (ms) => `t${ms}`,
  });
  return {
    player,
    config,
    storage,
    audios,
    contexts,
    fetch,
    webAudio,
  };
}
