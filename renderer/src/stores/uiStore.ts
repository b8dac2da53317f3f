import { createStore, type StoreApi } from 'zustand/vanilla';
import { readKey, removeKey, writeKey, STORAGE_KEYS, type StorageSource } from './storage';

/** Taps on the version line that unlock the developer options. */
export const DEV_UNLOCK_TAPS = 7;

export interface UiState {
  activeTab: string;
  sidebarExpanded: boolean;
  showSleepModal: boolean;
  showVolumeSlider: boolean;
  /** Stored text is taken as it is; readers treat anything but "dark"/"light" themselves. */
  theme: string;
  visualizerStyle: string;
  devModeUnlocked: boolean;
  devTapCount: number;
  carouselMode: string;
  /** Announce each new song on the desktop while the main window is in the background. */
  songNotifications: boolean;

  setActiveTab(tab: string): void;
  toggleSidebar(): void;
  setShowSleepModal(show: boolean): void;
  setShowVolumeSlider(show: boolean): void;
  toggleTheme(): void;
  setTheme(theme: string): void;
  setVisualizerStyle(style: string): void;
  tapVersion(): void;
  lockDevMode(): void;
  setCarouselMode(mode: string): void;
  setSongNotifications(on: boolean): void;
}

export function createUiStore(storage: StorageSource): StoreApi<UiState> {
  return createStore<UiState>()((set, get) => {
    const persist = (key: string, value: string, patch: Partial<UiState>) => {
      writeKey(storage, key, value);
      set(patch);
    };
    return {
      activeTab: 'home',
      sidebarExpanded: true,
      showSleepModal: false,
      showVolumeSlider: false,
      theme: readKey(storage, STORAGE_KEYS.theme) ?? 'dark',
      visualizerStyle: readKey(storage, STORAGE_KEYS.visualizerStyle) ?? 'bars',
      devModeUnlocked: readKey(storage, STORAGE_KEYS.devUnlocked) === '1',
      devTapCount: 0,
      carouselMode: readKey(storage, STORAGE_KEYS.carouselMode) ?? 'ads-only',
      // On unless the listener turned it off: only "0" is stored, so "Clear" turns it on again.
      songNotifications: readKey(storage, STORAGE_KEYS.songNotifications) !== '0',

      setActiveTab: (tab) => set({ activeTab: tab }),
      toggleSidebar: () => set({ sidebarExpanded: !get().sidebarExpanded }),
      setShowSleepModal: (show) => set({ showSleepModal: show }),
      setShowVolumeSlider: (show) => set({ showVolumeSlider: show }),
      toggleTheme: () => {
        const next = get().theme === 'dark' ? 'light' : 'dark';
        persist(STORAGE_KEYS.theme, next, { theme: next });
      },
      setTheme: (theme) => persist(STORAGE_KEYS.theme, theme, { theme }),
      setVisualizerStyle: (style) => persist(STORAGE_KEYS.visualizerStyle, style, { visualizerStyle: style }),
      tapVersion: () => {
        if (get().devModeUnlocked) return;
        const count = get().devTapCount + 1;
        if (count >= DEV_UNLOCK_TAPS) {
          persist(STORAGE_KEYS.devUnlocked, '1', { devModeUnlocked: true, devTapCount: 0 });
        } else {
          set({ devTapCount: count });
        }
      },
      lockDevMode: () => {
        removeKey(storage, STORAGE_KEYS.devUnlocked);
        set({ devModeUnlocked: false, devTapCount: 0 });
      },
      setCarouselMode: (mode) => persist(STORAGE_KEYS.carouselMode, mode, { carouselMode: mode }),
      setSongNotifications: (on) => {
        if (on) removeKey(storage, STORAGE_KEYS.songNotifications);
        else writeKey(storage, STORAGE_KEYS.songNotifications, '0');
        set({ songNotifications: on });
      },
    };
  });
}
