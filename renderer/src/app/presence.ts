import type { StoreApi } from 'zustand/vanilla';
import type { ElectronAPI } from '../bridge/types';
import type { PresenceState } from '../stores/presenceStore';

export interface PresenceDeps {
  bridge: ElectronAPI;
  presence: StoreApi<PresenceState>;
  /** This page's window label, "main" or "mini". */
  label: string;
  /** Whether the document itself is hidden (an ordinary browser's background tab). */
  documentHidden(): boolean;
  onDocumentVisibility(listener: () => void): () => void;
}

/**
 * Keeps the presence store in step with the host's window map (and, without a host, with the
 * document's own visibility) and with the window it reports focused. Each is asked for once at
 * start; an event that arrives before that answer is newer, so the answer is then dropped.
 */
export function wirePresence({
  bridge,
  presence,
  label,
  documentHidden,
  onDocumentVisibility,
}: PresenceDeps): () => void {
  let map: Record<string, unknown> = { [label]: true };
  let heard = false;
  const apply = () => {
    const shown = { ...map, [label]: map[label] !== false && !documentHidden() };
    presence.getState().apply(shown, label);
  };
  const take = (payload: unknown): boolean => {
    if (typeof payload !== 'object' || payload === null || Array.isArray(payload)) return false;
    map = payload as Record<string, unknown>;
    apply();
    return true;
  };
  void bridge.onWindowVisibility((payload) => {
    if (take(payload)) heard = true;
  });
  void bridge.getWindowVisibility().then((answer) => {
    if (!heard) take(answer);
  });
  let focusHeard = false;
  const takeFocus = (payload: unknown): boolean => {
    if (payload !== null && typeof payload !== 'string') return false;
    presence.getState().applyFocus(payload);
    return true;
  };
  void bridge.onWindowFocus((payload) => {
    if (takeFocus(payload)) focusHeard = true;
  });
  void bridge.getWindowFocus().then((answer) => {
    if (!focusHeard) takeFocus(answer);
  });
  const stop = onDocumentVisibility(apply);
  apply();
  return stop;
}
