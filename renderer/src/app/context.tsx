import { createContext, type ComponentChildren } from 'preact';
import { useContext } from 'preact/hooks';
import type { StoreApi } from 'zustand/vanilla';
import type { ElectronAPI } from '../bridge/types';
import type { ConfigState } from '../stores/configStore';
import type { PlayerState } from '../stores/playerStore';
import type { PresenceState } from '../stores/presenceStore';
import type { UiState } from '../stores/uiStore';
import type { FrameLoop } from './frameLoop';
import type { PulseClock } from './pulseClock';
import type { SpectrumReader } from './spectrumReader';

/** What every view may reach: the window's stores, its bridge (always present) and its frame loop. */
export interface Stores {
  config: StoreApi<ConfigState>;
  player: StoreApi<PlayerState>;
  ui: StoreApi<UiState>;
  presence: StoreApi<PresenceState>;
  bridge: ElectronAPI;
  /** The page's one per-frame loop. */
  frames: FrameLoop;
  /** The spectrum, read once per loop frame. */
  spectrum: SpectrumReader;
  /** Steps the live dots' pulse while the window is seen. */
  pulse: PulseClock;
}

const StoresContext = createContext<Stores | null>(null);

export function StoresProvider({ value, children }: { value: Stores; children?: ComponentChildren }) {
  return <StoresContext.Provider value={value}>{children}</StoresContext.Provider>;
}

export function useStores(): Stores {
  const stores = useContext(StoresContext);
  if (!stores) throw new Error('a view was drawn outside StoresProvider');
  return stores;
}
