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
  /**
   * Whether the main window has the desktop's focus. Until the host says otherwise it is taken
   * to have it, so that nothing is announced on a guess.
   */
  mainFocused: boolean;
  /** Takes the host's map of window labels to "shown"; `label` is this page's window. */
  apply(shown: Record<string, unknown>, label: string): void;
  /** Takes the label of the window the host reports focused (null: none of them). */
  applyFocus(label: string | null): void;
}

export function createPresenceStore(initial: { selfShown: boolean; miniShown: boolean }): StoreApi<PresenceState> {
  return createStore<PresenceState>()((set) => ({
    ...initial,
    mainFocused: true,
    apply: (shown, label) => set({ selfShown: shown[label] === true, miniShown: shown.mini === true }),
    applyFocus: (label) => set({ mainFocused: label === 'main' }),
  }));
}
