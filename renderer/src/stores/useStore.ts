import { useSyncExternalStore } from 'preact/compat';
import type { StoreApi } from 'zustand/vanilla';

/** Subscribes a view to one slice of a vanilla store; select primitives or stable references. */
export function useStore<S, T>(store: StoreApi<S>, selector: (state: S) => T): T {
  return useSyncExternalStore(store.subscribe, () => selector(store.getState()));
}
