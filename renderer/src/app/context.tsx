import { createContext, type ComponentChildren } from 'preact';
import { useContext } from 'preact/hooks';
import type { StoreApi } from 'zustand/vanilla';
import type { ElectronAPI } from '../bridge/types';
import type { ConfigState } from '../stores/configStore';
import type { MirrorState } from '../stores/mirrorStore';
import type { PlayerState } from '../stores/playerStore';
import type { PresenceState } from '../stores/presenceStore';
import type { UiState } from '../stores/uiStore';
import type { FrameLoop } from './frameLoop';
import type { PulseClock } from './pulseClock';
import type { SpectrumReader } from './spectrumReader';

/** What every view may reach in either window: its stores, its bridge (always present) and its frame loop. */
export interface PageStores {
  config: StoreApi<ConfigState>;
  ui: StoreApi<UiState>;
  presence: StoreApi<PresenceState>;
  bridge: ElectronAPI;
  /** The page's one per-frame loop. */
  frames: FrameLoop;
  /** Steps the live dots' pulse while the window is seen. */
  pulse: PulseClock;
}

/** The main window plays the stream itself. */
export interface MainStores extends PageStores {
  role: 'main';
  player: StoreApi<PlayerState>;
  /** The spectrum, read once per loop frame. */
  spectrum: SpectrumReader;
}

/** The mini window shows what the main window relays and sends it only "togglePlay". */
export interface MiniStores extends PageStores {
  role: 'mini';
  mirror: StoreApi<MirrorState>;
}

export type Stores = MainStores | MiniStores;

const StoresContext = createContext<Stores | null>(null);

export function StoresProvider({ value, children }: { value: Stores; children?: ComponentChildren }) {
  return <StoresContext.Provider value={value}>{children}</StoresContext.Provider>;
}

/** The stores of either window; a view of one window names it and gets that window's own too. */
export function useStores(): PageStores;
export function useStores(role: 'main'): MainStores;
export function useStores(role: 'mini'): MiniStores;
export function useStores(role: Stores['role']): Stores;
export function useStores(role?: Stores['role']): PageStores {
  const stores = useContext(StoresContext);
  if (!stores) throw new Error('a view was drawn outside StoresProvider');
  if (role !== undefined && stores.role !== role)
    throw new Error(`a ${role} window's view was drawn in the ${stores.role} window`);
  return stores;
}
