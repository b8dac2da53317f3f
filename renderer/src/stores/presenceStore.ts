import { createStore, type StoreApi } from 'zustand/vanilla';

/**
 * Which of the host's windows the listener can see right now (shown and not minimized), as the
 * host reports it. Work whose result only shows on screen (drawing, view timers) runs while
 * `selfShown`; the main page relays the spectrum only while `miniShown`.
 */
export interface PresenceState {
  /** This page's own window. */
  selfShown: boolean;
  miniShown: boolean;
  /** Takes the host's map of window labels to "shown"; `label` is this page's window. */
  apply(shown: Record<string, unknown>, label: string): void;
}

export function createPresenceStore(initial: { selfShown: boolean; miniShown: boolean }): StoreApi<PresenceState> {
  return createStore<PresenceState>()((set) => ({
    ...initial,
    apply: (shown, label) => set({ selfShown: shown[label] === true, miniShown: shown.mini === true }),
  }));
}
