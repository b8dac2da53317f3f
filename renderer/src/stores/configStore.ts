import { createStore, type StoreApi } from 'zustand/vanilla';
import {
  DEFAULT_NOW_PLAYING_INTERVAL,
  GROUP_NAMES,
  buildStationGroups,
  nowPlayingAddress,
  remoteConfigAddress,
  streamAddress,
  type Bases,
  type StationGroups,
} from '../config/stationDefaults';
import type { ElectronAPI } from '../bridge/types';

export type ConfigSource = 'default' | 'remote';

export interface ConfigState extends StationGroups {
  loaded: boolean;
  source: ConfigSource;
  version?: unknown;
  updatedAt?: unknown;
  init(): Promise<void>;
  [extra: string]: unknown;
}

/** Shallow on purpose: the groups' inner shape is never checked. */
export function isValidRemoteConfig(value: unknown): value is Record<string, unknown> {
  if (typeof value !== 'object' || value === null) return false;
  const record = value as Record<string, unknown>;
  return GROUP_NAMES.every((name) => Boolean(record[name]));
}

// A remote record merges its top-level members into the store, but must not be able to
// replace the store's own action or status fields, nor reach the state object's prototype.
const PROTECTED_MEMBERS = new Set(['init', 'loaded', 'source', '__proto__']);

export function remoteMembers(record: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(record)) {
    if (!PROTECTED_MEMBERS.has(key)) out[key] = value;
  }
  return out;
}

export interface ConfigStoreOptions {
  bases: Bases;
  bridge: ElectronAPI;
  fetch: () => typeof fetch | undefined;
}

export function createConfigStore({ bases, bridge, fetch: getFetch }: ConfigStoreOptions): StoreApi<ConfigState> {
  return createStore<ConfigState>()((set) => ({
    ...buildStationGroups(bases),
    loaded: false,
    source: 'default',
    init: async () => {
      try {
        let payload: unknown = null;
        const pageFetch = getFetch();
        if (bridge.hosted) {
          payload = await bridge.fetchJson(remoteConfigAddress(bases));
        } else if (typeof pageFetch === 'function') {
          // Development proxy route; the shipped program always has the bridge.
          const response = await pageFetch('/api-lumrafm/desktop/config.json');
          payload = response.ok ? await response.json() : null;
        }
        if (isValidRemoteConfig(payload)) {
          set({ ...remoteMembers(payload), loaded: true, source: 'remote' });
          console.info('[RemoteConfig] Loaded from remote:', payload.version, payload.updatedAt);
          return;
        }
        console.warn('[RemoteConfig] Remote payload invalid — using hardcoded defaults');
      } catch (error) {
        console.warn('[RemoteConfig] Fetch failed — using hardcoded defaults:', error);
      }
      set({ ...buildStationGroups(bases), loaded: true, source: 'default' });
    },
  }));
}

type GroupLike = Record<string, unknown> | null | undefined;

function member(group: unknown, key: string): unknown {
  if (group === null || group === undefined) return undefined;
  return (group as GroupLike)?.[key];
}

export function streamUrlOf(state: Pick<ConfigState, 'stream'>, bases: Bases): string {
  const primary = member(state.stream, 'primary');
  return primary ? String(primary) : streamAddress(bases);
}

export function nowPlayingUrlOf(state: Pick<ConfigState, 'api'>, bases: Bases): string {
  const address = member(state.api, 'nowPlaying');
  return address ? String(address) : nowPlayingAddress(bases);
}

/** The now-playing poll's accepted interval in milliseconds; anything else gives the default. */
export const MIN_NOW_PLAYING_INTERVAL = 5_000;
export const MAX_NOW_PLAYING_INTERVAL = 600_000;

// A remote value is not trusted to be sane: text, zero or a negative number would poll in a
// tight loop, and a huge one would never poll again. Only a number in the range counts.
export function pollIntervalOf(state: Pick<ConfigState, 'app'>): number {
  const interval = member(state.app, 'nowPlayingInterval');
  return typeof interval === 'number' && interval >= MIN_NOW_PLAYING_INTERVAL && interval <= MAX_NOW_PLAYING_INTERVAL
    ? interval
    : DEFAULT_NOW_PLAYING_INTERVAL;
}

/** Starts the remote configuration load without waiting for it (the main window's, at its composition). */
export function startConfigLoad(config: StoreApi<ConfigState>): Promise<void> {
  return config
    .getState()
    .init()
    .then(() => {
      const { source, stream } = config.getState();
      const primary = stream === null || stream === undefined ? undefined : (stream as { primary?: unknown }).primary;
      console.info('[App] Remote config — source:', source, '| stream:', primary);
    });
}
