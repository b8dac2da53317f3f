import type { StorageSource } from '../../stores/storage';

/** Empties the page's local storage; a storage that is missing or refuses is left as it is. */
export function clearPageStorage(source: StorageSource): void {
  try {
    source()?.clear();
  } catch {
    // nothing to tell the listener: the stores keep their values until the next start anyway
  }
}
