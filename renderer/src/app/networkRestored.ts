import type { StoreApi } from 'zustand/vanilla';
import type { ElectronAPI } from '../bridge/types';
import type { PlayerState } from '../stores/playerStore';

/**
 * Main window only: when the host sees the network come back or the machine wake, a reconnect
 * waiting out its back-off tries at once. The host sends it only while the player plays or
 * tries to; the player itself ignores it unless a try is waiting.
 */
export function wireNetworkRestored(player: StoreApi<PlayerState>, bridge: ElectronAPI): () => void {
  let wired = true;
  void bridge.onNetworkRestored(() => {
    if (wired) player.getState().retryStreamNow();
  });
  return () => {
    wired = false;
  };
}
