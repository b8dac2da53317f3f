// Draws one view inside the stores context, with fresh stores and a bridge of the test's choice.
import { render, type ComponentChildren } from 'preact';
import { act } from 'preact/test-utils';
import { StoresProvider } from '../src/app/context';
import type { ElectronAPI } from '../src/bridge/types';
import { createPresenceStore } from '../src/stores/presenceStore';
import { createUiStore } from '../src/stores/uiStore';
import { MemoryStorage, noHostBridge } from './fakes';
import { makePlayer } from './playerHarness';

export interface ViewOptions {
  bridge?: ElectronAPI;
  storage?: Record<string, string>;
  /** What the player store finds in local storage. */
  playerStorage?: Record<string, string>;
}

export function mountView(view: () => ComponentChildren, options: ViewOptions = {}) {
  const bridge = options.bridge ?? noHostBridge();
  const h = makePlayer({ storage: options.playerStorage });
  const uiStorage = new MemoryStorage(options.storage);
  const ui = createUiStore(() => uiStorage.asStorage());
  const presence = createPresenceStore({ selfShown: true, miniShown: false });
  const stores = {
    role: 'main' as const,
    config: h.config,
    player: h.player,
    ui,
    presence,
    bridge,
    // These views draw no canvas: a frame loop that never runs and no spectrum.
    frames: { add: () => () => undefined, running: false },
    spectrum: { read: () => null },

    // The live dots' pulse has tests of its own.
    pulse: { add: () => () => undefined },
  };
  const mount = document.createElement('div');
  document.body.append(mount);
  const draw = () => act(() => render(<StoresProvider value={stores}>{view()}</StoresProvider>, mount));
  draw();

  const all = (selector: string) => [...document.querySelectorAll<HTMLElement>(selector)];
  const byText = (text: string, selector = 'button') => all(selector).find((el) => el.textContent?.trim() === text);
  return {
    ...stores,
    playerStorage: h.storage,
    uiStorage,
    mount,
    all,
    byText,
    click: (el: Element | undefined | null) => {
      if (!el) throw new Error('nothing to click');
      act(() => (el as HTMLElement).click());
    },
    /** Draws the view again from nothing, as a new visit to its tab does. */
    remount: () => {
      act(() => render(null, mount));
      draw();
    },
    unmount: () => {
      act(() => render(null, mount));
      mount.remove();
    },
  };
}
