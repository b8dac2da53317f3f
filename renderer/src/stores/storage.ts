// Local storage can be missing or throw (disabled storage, quota, privacy modes); every
// access goes through these guards so a failure only ever means "use the default".

export type StorageSource = () => Storage | null | undefined;

/** What the page says once when its settings cannot outlive the session. */
export const SESSION_ONLY_WARNING =
  "Settings cannot be kept: the web view's local storage (the player's data folder, webkit/localstorage) " +
  'cannot be opened or written; changes last until the player quits.';

const PROBE_KEY = 'lumrafm_storage_probe';

/** A Storage held in memory: what the page keeps when the engine's own cannot be used. */
export function memoryStorage(): Storage {
  const map = new Map<string, string>();
  return {
    get length() {
      return map.size;
    },
    clear: () => map.clear(),
    getItem: (key) => map.get(key) ?? null,
    key: (index) => [...map.keys()][index] ?? null,
    removeItem: (key) => void map.delete(key),
    setItem: (key, value) => void map.set(key, String(value)),
  };
}

/**
 * The engine's storage when it takes a write, tried once; otherwise one in memory for the
 * session, said once with `warn`, so the listener's changes hold until the player quits
 * instead of being lost at once.
 */
export function sessionStorageOf(open: () => Storage | null | undefined, warn: (text: string) => void): StorageSource {
  let chosen: Storage | null = null;
  return () => {
    if (chosen) return chosen;
    try {
      const engine = open();
      if (!engine) throw new Error('no local storage');
      // A storage the engine could not open may take writes and keep nothing.
      engine.setItem(PROBE_KEY, '1');
      const kept = engine.getItem(PROBE_KEY);
      engine.removeItem(PROBE_KEY);
      if (kept !== '1') throw new Error('local storage keeps nothing that is written');
      chosen = engine;
    } catch (error) {
      warn(`${SESSION_ONLY_WARNING} (${String(error)})`);
      chosen = memoryStorage();
    }
    return chosen;
  };
}

export const browserStorage: StorageSource = sessionStorageOf(
  () => window.localStorage,
  (text) => console.warn(text),
);

/** The stored text, or null when the key is absent, empty or unreadable. */
export function readKey(source: StorageSource, key: string): string | null {
  try {
    const value = source()?.getItem(key);
    return value === null || value === undefined || value === '' ? null : value;
  } catch {
    return null;
  }
}

export function writeKey(source: StorageSource, key: string, value: string): void {
  try {
    source()?.setItem(key, value);
  } catch {
    // a failed write is deliberately silent: the in-memory value still changes
  }
}

export function removeKey(source: StorageSource, key: string): void {
  try {
    source()?.removeItem(key);
  } catch {
    // as for writeKey
  }
}

export const STORAGE_KEYS = {
  theme: 'lumrafm_theme',
  visualizerStyle: 'lumrafm_visualizer_style',
  devUnlocked: 'lumrafm_dev_unlocked',
  carouselMode: 'lumrafm_carousel_mode',
  volume: 'lumrafm_volume',
  autoReconnect: 'lumrafm_auto_reconnect',
  songNotifications: 'lumrafm_song_notifications',
} as const;
