// Draws one of the station views (home, schedule, history) inside the stores context with
// stand-in stores and bridge, so a test sets exactly the state it needs and sees every call
// the view makes.
import { render, type ComponentChildren } from 'preact';
import { act } from 'preact/test-utils';
import { vi } from 'vitest';
import { createStore, type StoreApi } from 'zustand/vanilla';
import { StoresProvider, type MainStores } from '../src/app/context';
import type { ElectronAPI } from '../src/bridge/types';
import type { ConfigState } from '../src/stores/configStore';
import type { HistoryItem, NowPlaying } from '../src/stores/nowPlaying';
import type { PlayerState } from '../src/stores/playerStore';
import { createPresenceStore } from '../src/stores/presenceStore';
import { createUiStore } from '../src/stores/uiStore';
import { MemoryStorage } from './fakes';

export interface ViewBridge {
  hosted: boolean;
  fetchJson: ReturnType<typeof vi.fn>;
  openExternal: ReturnType<typeof vi.fn>;
}

export interface ViewWorld {
  stores: MainStores;
  bridge: ViewBridge;
  togglePlay: ReturnType<typeof vi.fn>;
  fetchNowPlaying: ReturnType<typeof vi.fn>;
  setPlayer(patch: NonNullable<DrawOptions['player']>): void;
  mount: HTMLElement;
  $(testId: string): HTMLElement | null;
  $$(testId: string): HTMLElement[];
  unmount(): void;
}

export function track(n: number, artUrl = `http://art.test/${n}.png`): HistoryItem {
  return { title: `Song ${n}`, artist: `Artist ${n}`, artUrl, playedAt: `10:0${n % 10}:00` };
}

export function record(patch: Partial<NowPlaying> = {}): NowPlaying {
  return {
    title: 'On Air',
    artist: 'Someone',
    album: '',
    artUrl: '',
    isLive: false,
    listeners: 0,
    stationName: 'Lumra FM',
    ...patch,
  };
}

export interface DrawOptions {
  storage?: Record<string, string>;
  hosted?: boolean;
  /** What fetchJson resolves with, or a function giving the promise. */
  answer?: unknown;
  selfShown?: boolean;
  player?: Partial<
    Pick<
      PlayerState,
      'isPlaying' | 'isLoading' | 'nowPlaying' | 'history' | 'error' | 'reconnectAt' | 'nowPlayingStale'
    >
  >;
}

export function drawView(view: ComponentChildren, options: DrawOptions = {}): ViewWorld {
  const togglePlay = vi.fn();
  const fetchNowPlaying = vi.fn(async () => undefined);
  const player = createStore(() => ({
    isPlaying: false,
    isLoading: false,
    nowPlaying: null,
    history: [],
    error: null,
    reconnectAt: null,
    nowPlayingStale: false,
    ...options.player,
    togglePlay,
    fetchNowPlaying,
  })) as unknown as StoreApi<PlayerState>;
  const answer = options.answer;
  const bridge: ViewBridge = {
    hosted: options.hosted ?? true,
    fetchJson: vi.fn(typeof answer === 'function' ? (answer as () => Promise<unknown>) : async () => answer ?? null),
    openExternal: vi.fn(async () => true),
  };
  const stores: MainStores = {
    role: 'main',
    config: createStore(() => ({})) as unknown as StoreApi<ConfigState>,
    player,
    ui: createUiStore(() => new MemoryStorage(options.storage).asStorage()),
    presence: createPresenceStore({ selfShown: options.selfShown ?? true, miniShown: false }),
    bridge: bridge as unknown as ElectronAPI,
    // The views under test draw no canvas frames; the visualizer has tests of its own.
    frames: { add: () => () => undefined, running: false },
    spectrum: { read: () => null },

    // The live dots' pulse has tests of its own.
    pulse: { add: () => () => undefined },
  };
  const mount = document.createElement('div');
  document.body.append(mount);
  act(() => render(<StoresProvider value={stores}>{view}</StoresProvider>, mount));
  return {
    stores,
    bridge,
    togglePlay,
    fetchNowPlaying,
    setPlayer: (patch) => act(() => player.setState(patch as Partial<PlayerState>)),
    mount,
    $: (id) => mount.querySelector<HTMLElement>(`[data-testid="${id}"]`),
    $$: (id) => [...mount.querySelectorAll<HTMLElement>(`[data-testid="${id}"]`)],
    unmount: () => {
      act(() => render(null, mount));
      mount.remove();
    },
  };
}

/** Stands in for the engine's intersection observer; the test says when something shows. */
export class FakeIntersectionObserver {
  static all: FakeIntersectionObserver[] = [];
  readonly observed = new Set<Element>();
  disconnected = false;

  constructor(
    readonly callback: IntersectionObserverCallback,
    readonly options: IntersectionObserverInit = {},
  ) {
    FakeIntersectionObserver.all.push(this);
  }

  observe(element: Element) {
    this.observed.add(element);
  }
  unobserve(element: Element) {
    this.observed.delete(element);
  }
  disconnect() {
    this.disconnected = true;
    this.observed.clear();
  }
  takeRecords() {
    return [];
  }

  /** Reports the element as (not) intersecting to every live observer watching it. */
  static report(element: Element, isIntersecting: boolean) {
    for (const o of [...FakeIntersectionObserver.all]) {
      if (o.disconnected || !o.observed.has(element)) continue;
      const entry = { target: element, isIntersecting } as unknown as IntersectionObserverEntry;
      act(() => o.callback([entry], o as unknown as IntersectionObserver));
    }
  }

  static watching(element: Element): FakeIntersectionObserver[] {
    return FakeIntersectionObserver.all.filter((o) => !o.disconnected && o.observed.has(element));
  }
}
