// The page root with real stores over a fake host, as the composition builds them.
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { vi } from 'vitest';
import { App } from '../src/app/App';
import type { Stores } from '../src/app/context';
import { createFrameLoop, type FrameSource } from '../src/app/frameLoop';
import { composeMain, composeMini } from '../src/app/page';
import { createBridge } from '../src/bridge/bridge';
import { createPresenceStore } from '../src/stores/presenceStore';
import { createUiStore } from '../src/stores/uiStore';
import { FakeHost, MemoryStorage } from './fakes';
import { makePlayer, type PlayerHarness } from './playerHarness';

/** Animation frames only when the test delivers them; timers from Vitest's clock. */
export function manualFrames() {
  const pending = new Map<number, FrameRequestCallback>();
  let next = 1;
  const hidden = { value: false };
  const source: FrameSource = {
    isHidden: () => hidden.value,
    now: () => Date.now(),
    requestAnimationFrame: (cb) => {
      pending.set(next, cb);
      return next++;
    },
    cancelAnimationFrame: (id) => void pending.delete(id),
    setTimeout: (cb, ms) => setTimeout(cb, ms) as unknown as number,
    clearTimeout: (id) => clearTimeout(id),
    setInterval: (cb, ms) => setInterval(cb, ms) as unknown as number,
    clearInterval: (id) => clearInterval(id),
  };
  const deliver = () => {
    const callbacks = [...pending.values()];
    pending.clear();
    for (const cb of callbacks) cb(Date.now());
  };
  return { source, pending, hidden, deliver };
}

const HOST_COMMANDS = [
  'relay_radio_state',
  'relay_freq_data',
  'request_radio_state',
  'create_mini_player',
  'close_mini_player',
  'relay_radio_command',
  'window.minimize',
  'window.maximize',
  'window.unmaximize',
  'window.close',
  'opener.open_url',
];

export interface AppWorld {
  host: FakeHost;
  h: PlayerHarness;
  stores: Stores;
  frames: ReturnType<typeof manualFrames>;
  mount: HTMLElement;
  $(testId: string): HTMLElement | null;
  unmount(): void;
}

export function drawApp(
  hash: string,
  options: { theme?: string; platform?: string; visibility?: unknown } = {},
): AppWorld {
  window.location.hash = hash;
  const mini = hash.startsWith('#/mini');
  const host = new FakeHost(mini ? 'mini' : 'main');
  for (const name of HOST_COMMANDS) host.replies.set(name, null);
  host.replies.set('fetch_json', null);
  host.replies.set('window.is_maximized', false);
  host.replies.set('get_platform', options.platform ?? 'linux');
  host.replies.set('get_window_visibility', options.visibility ?? { main: true });
  const bridge = createBridge({ host: () => host, userAgent: () => '' });
  const h = makePlayer();
  h.fetch.mockImplementation(() => new Promise(() => undefined));
  const frames = manualFrames();
  const page = {
    config: h.config,
    ui: createUiStore(() => new MemoryStorage({ lumrafm_theme: options.theme ?? 'dark' }).asStorage()),
    presence: createPresenceStore({ selfShown: true, miniShown: false }),
    bridge,
    frames: createFrameLoop(frames.source),

    // The live dots' pulse has tests of its own.
    pulse: { add: () => () => undefined },
  };
  vi.spyOn(h.config.getState(), 'init');
  const stores: Stores = mini ? composeMini(page) : composeMain(page, h.player);
  const mount = document.createElement('div');
  document.body.append(mount);
  act(() => render(<App stores={stores} root={document.documentElement} />, mount));
  return {
    host,
    h,
    stores,
    frames,
    mount,
    $: (id) => mount.querySelector<HTMLElement>(`[data-testid="${id}"]`),
    unmount: () => {
      act(() => render(null, mount));
      mount.remove();
    },
  };
}
