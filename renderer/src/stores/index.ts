// The page's three stores, created once when the scripts load. The entry module imports the
// bridge before this module, so the bridge already exists here.
import { BASES } from '../config/env';
import { createConfigStore } from './configStore';
import { createPlayerStore } from './playerStore';
import { createUiStore } from './uiStore';
import { localTimeOfDay } from './nowPlaying';
import { browserStorage } from './storage';
import { browserFrames, scheduleFrame } from './frames';
import { isMiniRoute } from '../app/route';

export const configStore = createConfigStore({
  bases: BASES,
  bridge: () => window.electronAPI,
  fetch: () => (typeof window.fetch === 'function' ? window.fetch.bind(window) : undefined),
});

export const playerStore = createPlayerStore({
  bases: BASES,
  config: configStore,
  isMini: () => isMiniRoute(window.location.hash),
  bridge: () => window.electronAPI,
  storage: browserStorage,
  now: () => Date.now(),
  createAudio: () => new Audio(),
  createAudioContext: () => {
    const Ctor =
      window.AudioContext ?? (window as unknown as { webkitAudioContext?: typeof AudioContext }).webkitAudioContext;
    if (!Ctor) throw new Error('AudioContext is not supported');
    return new Ctor();
  },
  fetch: (url) => window.fetch(url),
  requestFrame: (callback) => scheduleFrame(browserFrames, callback),
  formatTime: localTimeOfDay,
});

export const uiStore = createUiStore(browserStorage);
