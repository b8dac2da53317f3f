/**
 * The page's host object (`window.__lumraHost`): commands as requests to the host's command
 * scheme, relays as events the host's own world forwards, and the host's events handed to
 * the page's listeners (docs/ipc.md).
 */
import type { LumraHost } from '../src/bridge/types';

/** The name of the function the host calls with each event it sends (see emitEvent.ts). */
export const dispatchName = '__lumraHost_dispatch';
/** The event the host's own world turns into a script message (see postForwarder.ts). */
export const postEventName = 'lumra-host-post';

export interface HostSettings {
  /** The window's label ("main", "mini"). */
  readonly label: string;
  /** The command scheme's origin, e.g. "lumra-ipc://localhost". */
  readonly ipcOrigin: string;
}

/** A window with its own constructors (`win.Element`), as the global `window` is. */
export type PageWindow = Window & typeof globalThis;

export type Dispatch = (event: string, payload: unknown) => void;

/** What the host object needs of the window, taken once so the page cannot reroute it later. */
export interface Channel {
  fetch: typeof fetch;
  dispatchEvent: (event: Event) => boolean;
  CustomEvent: typeof CustomEvent;
  stringify: typeof JSON.stringify;
  parse: typeof JSON.parse;
  logError: (error: unknown) => void;
}

export function channelOf(win: PageWindow): Channel {
  return {
    fetch: win.fetch.bind(win),
    dispatchEvent: win.dispatchEvent.bind(win),
    CustomEvent: win.CustomEvent,
    stringify: JSON.stringify,
    parse: JSON.parse,
    logError: win.console.error.bind(win.console),
  };
}

export function createHost(settings: HostSettings, channel: Channel): { host: LumraHost; dispatch: Dispatch } {
  const base = settings.ipcOrigin + '/';
  const listeners = new Map<string, Map<object, (payload: unknown) => void>>();
  const body = (args: unknown) => channel.stringify(args === undefined || args === null ? {} : args);

  async function invoke(name: string, args?: Record<string, unknown>): Promise<unknown> {
    const response = await channel.fetch(base + encodeURIComponent(String(name)), {
      method: 'POST',
      body: body(args),
      cache: 'no-store',
    });
    const text = await response.text();
    if (response.status !== 200) throw new Error(text);
    return text === '' ? null : channel.parse(text);
  }

  // No request and no promise: the host's own world forwards the event as a script message.
  function post(name: string, args?: Record<string, unknown>): void {
    channel.dispatchEvent(new channel.CustomEvent(postEventName, { detail: String(name) + '\n' + body(args) }));
  }

  // The handler is in place before the host hears of it, so an event the host sends as soon
  // as it accepts the listener (a reloaded page's resume) is never missed.
  async function listen(event: string, handler: (payload: unknown) => void): Promise<() => Promise<void>> {
    const name = String(event);
    let byKey = listeners.get(name);
    if (!byKey) {
      byKey = new Map();
      listeners.set(name, byKey);
    }
    const key = {};
    byKey.set(key, handler);
    let id: unknown;
    try {
      id = await invoke('event.listen', { event: name });
    } catch (error) {
      byKey.delete(key);
      throw error;
    }
    return async () => {
      listeners.get(name)?.delete(key);
      await invoke('event.unlisten', { event: name, id });
    };
  }

  // One listener that throws must not keep the event from the others.
  function dispatch(event: string, payload: unknown): void {
    const byKey = listeners.get(event);
    if (!byKey) return;
    for (const handler of Array.from(byKey.values())) {
      try {
        handler(payload);
      } catch (error) {
        channel.logError(error);
      }
    }
  }

  return { host: { label: settings.label, invoke, post, listen }, dispatch };
}

/**
 * Puts the host object on the top window, once: not in frames, and not again over one that is
 * there. Neither property can be replaced or removed by the page's scripts.
 */
export function installHost(win: PageWindow, settings: HostSettings): LumraHost | null {
  if (win.top !== win || Object.prototype.hasOwnProperty.call(win, '__lumraHost')) return null;
  const { host, dispatch } = createHost(settings, channelOf(win));
  const frozen = Object.freeze(host);
  Object.defineProperty(win, dispatchName, {
    value: dispatch,
    enumerable: false,
    writable: false,
    configurable: false,
  });
  Object.defineProperty(win, '__lumraHost', {
    value: frozen,
    enumerable: true,
    writable: false,
    configurable: false,
  });
  return frozen;
}
