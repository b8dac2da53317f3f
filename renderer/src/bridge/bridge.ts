import type { ElectronAPI, LumraHost, Platform, HostEvent, RadioEvent } from './types';

const HOST_MISSING_MESSAGE = 'Lumra host is not available';

/** Only a failed get_platform request reaches this; "mac" is tested first on purpose. */
export function platformFromUserAgent(userAgent: string): Platform {
  const ua = userAgent.toLowerCase();
  if (ua.includes('mac')) return 'darwin';
  if (ua.includes('win')) return 'win32';
  return 'linux';
}

export interface BridgeOptions {
  /** Read at every call: the host object is injected before our scripts, but may be absent. */
  host: () => LumraHost | undefined;
  userAgent: () => string;
}

export function createBridge({ host, userAgent }: BridgeOptions): ElectronAPI {
  let platform: Platform = 'linux';
  const registry = new Map<HostEvent, Array<() => Promise<void>>>();

  const invoke = (name: string, args?: Record<string, unknown>): Promise<unknown> => {
    const h = host();
    if (!h) return Promise.reject(new Error(HOST_MISSING_MESSAGE));
    try {
      return Promise.resolve(h.invoke(name, args));
    } catch (error) {
      return Promise.reject(error);
    }
  };

  const swallow = async <T>(work: () => Promise<T>, fallback: T): Promise<T> => {
    try {
      return await work();
    } catch {
      return fallback;
    }
  };

  const ignore = () => undefined;
  // Relays go out on every drawn frame: a request each would pile up in the web process, so
  // they take the host's message path where it has one.
  const fireAndForget = (name: string, args: Record<string, unknown>): void => {
    const h = host();
    if (h && typeof h.post === 'function') {
      try {
        h.post(name, args);
      } catch {
        // a relay that cannot be sent is dropped; the next frame sends a fresh one
      }
      return;
    }
    invoke(name, args).catch(ignore);
  };
  // The spectrum members (broadcastFreqData, onFreqData, offFreqData) stay only for the
  // contract: the page's own spectrum travels on its broadcast channel (app/spectrumChannel.ts) and
  // never through the host. Were one used, its frames would go out with this argument record
  // reused (the host script turns it into the message before the call returns).
  const freqArgs = { json: '' };

  // Without a host (an ordinary browser) a call whose failure would pass to the caller is
  // skipped instead: callers never need to test for the host themselves.
  const call = (name: string, args?: Record<string, unknown>): Promise<unknown> =>
    host() ? invoke(name, args) : Promise.resolve(undefined);

  // The handle is entered only once the host has confirmed the listener, so a drain that
  // runs earlier cannot remove it: it stays until the next drain of that entry.
  const subscribe = (event: HostEvent, handler: (payload: unknown) => void): Promise<boolean> => {
    const h = host();
    if (!h) return Promise.resolve(false);
    let pending: Promise<() => Promise<void>>;
    try {
      pending = Promise.resolve(h.listen(event, handler));
    } catch {
      return Promise.resolve(false);
    }
    return pending.then(
      (unlisten) => {
        const list = registry.get(event) ?? [];
        list.push(unlisten);
        registry.set(event, list);
        return true;
      },
      () => false,
    );
  };

  const drain = (event: RadioEvent): void => {
    const list = registry.get(event) ?? [];
    registry.delete(event);
    for (const unlisten of list) {
      try {
        Promise.resolve(unlisten()).catch(() => undefined);
      } catch {
        // an unlisten that throws must not keep the remaining handles registered
      }
    }
  };

  const api: ElectronAPI = {
    minimizeWindow: async () => {
      await call('window.minimize');
    },
    maximizeWindow: async () => {
      if (!host()) return;
      const maximized = await invoke('window.is_maximized');
      await invoke(maximized === true ? 'window.unmaximize' : 'window.maximize');
    },
    closeWindow: async () => {
      await call('window.close');
    },
    isWindowMaximized: async () => (await call('window.is_maximized')) === true,
    openMiniPlayer: () => call('create_mini_player', {}),
    closeMiniPlayer: () => call('close_mini_player', {}),
    setItem: (key, value) => call('store_set', { key, value }),
    getItem: (key) => call('store_get', { key }),
    removeItem: (key) => call('store_remove', { key }),
    setAutoStart: (enabled) =>
      swallow(async () => {
        await invoke(enabled ? 'autostart.enable' : 'autostart.disable');
        return true;
      }, false),
    getAutoStart: () => swallow(async () => (await invoke('autostart.is_enabled')) === true, false),
    openExternal: (url) =>
      swallow(async () => {
        await invoke('opener.open_url', { url });
        return true;
      }, false),
    setAppTheme: (theme) =>
      swallow(async () => {
        await invoke('app.set_app_theme', { theme });
        return true;
      }, false),
    getPlatform: () => platform,
    get platform() {
      return platform;
    },
    isElectron: false,
    get hosted() {
      return host() !== undefined;
    },
    fetchJson: (url) => swallow(async () => (await invoke('fetch_json', { url })) ?? null, null),
    broadcastRadioState: (json) => fireAndForget('relay_radio_state', { json }),
    onRadioState: (callback) => subscribe('radio-state', (payload) => callback(payload)),
    onRadioExecute: (callback) => subscribe('radio-execute', (payload) => callback(payload)),
    onRadioRequestState: (callback) => subscribe('radio-request-state', () => callback()),
    sendRadioCommand: (cmd) => call('relay_radio_command', { cmd }),
    requestRadioState: () => call('request_radio_state', {}),
    offRadioListeners: () => {
      drain('radio-state');
      drain('radio-execute');
      drain('radio-request-state');
      drain('radio-freq-data');
    },
    broadcastFreqData: (json) => {
      freqArgs.json = json;
      fireAndForget('relay_freq_data', freqArgs);
    },
    onFreqData: (callback) => subscribe('radio-freq-data', (payload) => callback(payload)),
    offFreqData: () => drain('radio-freq-data'),
    onWindowVisibility: (callback) => subscribe('window-visibility', (payload) => callback(payload)),
    getWindowVisibility: () => swallow(async () => (await invoke('get_window_visibility', {})) ?? null, null),
    onWindowFocus: (callback) => subscribe('window-focus', (payload) => callback(payload)),
    getWindowFocus: () => swallow<unknown>(() => invoke('get_window_focus', {}), undefined),
    onNetworkRestored: (callback) => subscribe('network-restored', (payload) => callback(payload)),
    notifySong: ({ title, artist, album, cover }) => {
      // a notification that cannot be shown is not worth telling the listener about
      call('notify_song', { title, artist, album, cover }).catch(ignore);
    },
  };

  // Settled once; readers before the answer see "linux".
  invoke('get_platform', {}).then(
    (answer) => {
      platform = typeof answer === 'string' ? (answer as Platform) : platformFromUserAgent(userAgent());
    },
    () => {
      platform = platformFromUserAgent(userAgent());
    },
  );

  return Object.freeze(api);
}

/** Installs `electronAPI` on the page's window; runs before any store is created. */
export function installBridge(win: Window): ElectronAPI {
  const api = createBridge({
    host: () => win.__lumraHost,
    userAgent: () => win.navigator?.userAgent ?? '',
  });
  Object.defineProperty(win, 'electronAPI', {
    value: api,
    writable: false,
    configurable: false,
    enumerable: true,
  });
  return api;
}
