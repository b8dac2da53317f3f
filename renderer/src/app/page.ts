// The page's composition, made once when its scripts load: the bridge first, then the stores
// that reach the host through it, and the one frame loop that every canvas and the spectrum
// relay share. The window's role, read from the route here, does not change after load: the
// main window gets the player, the mini window only a mirror of it.
import { installBridge } from '../bridge/bridge';
import { BASES } from '../config/env';
import type { StoreApi } from 'zustand/vanilla';
import { createConfigStore, startConfigLoad } from '../stores/configStore';
import { createMirrorStore } from '../stores/mirrorStore';
import { localTimeOfDay } from '../stores/nowPlaying';
import { createPlayerStore, type PlayerState } from '../stores/playerStore';
import { createPresenceStore } from '../stores/presenceStore';
import { browserStorage } from '../stores/storage';
import { createUiStore } from '../stores/uiStore';
import type { MainStores, MiniStores, PageStores, Stores } from './context';
import { createFrameLoop, windowFrames } from './frameLoop';
import { isMiniRoute } from './route';
import { createPulseClock, browserPulseTimers, mediaMotionPreference } from './pulseClock';
import { createSpectrumReader } from './spectrumReader';

/** The main window's stores; only this window loads the remote configuration, from the start. */
export function composeMain(page: PageStores, player: StoreApi<PlayerState>): MainStores {
  void startConfigLoad(page.config);
  return { ...page, role: 'main', player, spectrum: createSpectrumReader(player) };
}

/** The mini window's stores: a mirror of the main window's player instead of a player. */
export function composeMini(page: PageStores): MiniStores {
  return { ...page, role: 'mini', mirror: createMirrorStore(page.bridge) };
}

export function composePage(win: Window): Stores {
  const bridge = installBridge(win);
  const config = createConfigStore({
    bases: BASES,
    bridge,
    fetch: () => (typeof win.fetch === 'function' ? win.fetch.bind(win) : undefined),
  });
  const presence = createPresenceStore({ selfShown: true, miniShown: false });
  const page: PageStores = {
    config,
    ui: createUiStore(browserStorage),
    presence,
    bridge,
    frames: createFrameLoop(windowFrames(() => presence.getState().selfShown)),
    pulse: createPulseClock(presence, browserPulseTimers, mediaMotionPreference(win)),
  };
  if (isMiniRoute(win.location.hash)) return composeMini(page);

  const player = createPlayerStore({
    bases: BASES,
    config,
    storage: browserStorage,
    now: () => Date.now(),
    createAudio: () => new Audio(),
    createAudioContext: () => {
      const Ctor =
        (win as unknown as typeof globalThis).AudioContext ??
        (win as unknown as { webkitAudioContext?: typeof AudioContext }).webkitAudioContext;
      if (!Ctor) throw new Error('AudioContext is not supported');
      return new Ctor();
    },
    fetch: (url, init) => win.fetch(url, init),
    formatTime: localTimeOfDay,
  });
  return composeMain(page, player);
}
