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
 * The engine's storage when it keeps what is written; otherwise one in memory for the session,
 * said once with `warn`, so the listener's changes hold until the player quits instead of being
 * lost. An engine that could not open its folder takes writes and drops them a moment later, so
 * a probe written at the first use is read back once `later` has run; the page's writes in that
 * moment are noted and carried over should the engine lose them.
 */
export function sessionStorageOf(
  open: () => Storage | null | undefined,
  warn: (text: string) => void,
  later: (check: () => void) => void = (check) => setTimeout(check, 1000),
): StorageSource {
  let chosen: Storage | null = null;
  const fallBack = (why: unknown, carried: Map<string, string | null>) => {
    warn(`${SESSION_ONLY_WARNING} (${String(why)})`);
    const memory = memoryStorage();
    for (const [key, value] of carried) if (value !== null) memory.setItem(key, value);
    chosen = memory;
  };
  return () => {
    if (chosen) return chosen;
    let engine: Storage;
    try {
      const opened = open();
      if (!opened) throw new Error('no local storage');
      opened.setItem(PROBE_KEY, '1');
      if (opened.getItem(PROBE_KEY) !== '1') throw new Error('local storage keeps nothing that is written');
      engine = opened;
    } catch (error) {
      fallBack(error, new Map());
      return chosen;
    }
    const written = new Map<string, string | null>();
    const noting: Storage = {
      get length() {
        return engine.length;
      },
      clear: () => {
        for (let i = 0; i < engine.length; i++) written.set(engine.key(i) ?? '', null);
        engine.clear();
      },
      getItem: (key) => (written.has(key) ? written.get(key)! : engine.getItem(key)),
      key: (index) => engine.key(index),
      removeItem: (key) => {
        written.set(key, null);
        engine.removeItem(key);
      },
      setItem: (key, value) => {
        written.set(key, String(value));
        engine.setItem(key, value);
      },
    };
    chosen = noting;
    later(() => {
      try {
        if (engine.getItem(PROBE_KEY) !== '1') throw new Error('local storage dropped what was written');
        engine.removeItem(PROBE_KEY);
        chosen = engine;
      } catch (error) {
        fallBack(error, written);
      }
    });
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
