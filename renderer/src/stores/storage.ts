// Local storage can be missing or throw (disabled storage, quota, privacy modes); every
// access goes through these guards so a failure only ever means "use the default".

export type StorageSource = () => Storage | null | undefined;

export const browserStorage: StorageSource = () => {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
};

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
