import { describe, expect, it, vi } from 'vitest';
import { createBridge, installBridge, platformFromUserAgent } from '../src/bridge/bridge';
import type { ElectronAPI } from '../src/bridge/types';
import { FakeHost, flush } from './fakes';

function setup(options: { host?: FakeHost | null; userAgent?: string } = {}) {
  const host = options.host === null ? undefined : (options.host ?? new FakeHost());
  const api = createBridge({
    host: () => host,
    userAgent: () => options.userAgent ?? 'Mozilla/5.0 (X11; Linux x86_64)',
  });
  return { host: host as FakeHost, api };
}

type Call = (api: ElectronAPI) => Promise<unknown>;

// Members that are one host request whose reply (and failure) reaches the caller.
const forwarding: Array<[string, Call, string, Record<string, unknown> | undefined]> = [
  ['openMiniPlayer', (a) => a.openMiniPlayer(), 'create_mini_player', {}],
  ['closeMiniPlayer', (a) => a.closeMiniPlayer(), 'close_mini_player', {}],
  ['setItem', (a) => a.setItem('k', 'v'), 'store_set', { key: 'k', value: 'v' }],
  ['getItem', (a) => a.getItem('k'), 'store_get', { key: 'k' }],
  ['removeItem', (a) => a.removeItem('k'), 'store_remove', { key: 'k' }],
  ['sendRadioCommand', (a) => a.sendRadioCommand('togglePlay'), 'relay_radio_command', { cmd: 'togglePlay' }],
  ['requestRadioState', (a) => a.requestRadioState(), 'request_radio_state', {}],
];

describe('bridge requests', () => {
  it.each(forwarding)('%s sends its command and answers the host reply', async (_name, call, command, args) => {
    const { host, api } = setup();
    host.replies.set(command, { reply: command });
    await expect(call(api)).resolves.toEqual({ reply: command });
    expect(host.calls.at(-1)).toEqual({ name: command, args });
  });

  it.each(forwarding)('%s passes a host refusal to the caller', async (_name, call, command) => {
    const { host, api } = setup();
    host.replies.set(command, new Error('refused by host'));
    await expect(call(api)).rejects.toThrow('refused by host');
  });

  it.each([
    ['minimizeWindow', (a: ElectronAPI) => a.minimizeWindow(), 'window.minimize'],
    ['closeWindow', (a: ElectronAPI) => a.closeWindow(), 'window.close'],
  ])('%s runs the window operation %s and passes failures', async (_name, call, operation) => {
    const { host, api } = setup();
    host.replies.set(operation, null);
    await expect(call(api)).resolves.toBeUndefined();
    expect(host.callNames()).toContain(operation);
    host.replies.set(operation, new Error('Command not allowed by ACL'));
    await expect(call(api)).rejects.toThrow('not allowed');
  });

  it.each([
    [true, 'window.unmaximize'],
    [false, 'window.maximize'],
  ])('maximizeWindow on a window whose maximized state is %s runs %s', async (maximized, expected) => {
    const { host, api } = setup();
    host.replies.set('window.is_maximized', maximized);
    host.replies.set('window.maximize', null);
    host.replies.set('window.unmaximize', null);
    await api.maximizeWindow();
    const names = host.callNames().filter((n) => n.startsWith('window.'));
    expect(names).toEqual(['window.is_maximized', expected]);
  });

  it('maximizeWindow passes a failure of either step', async () => {
    const { host, api } = setup();
    host.replies.set('window.is_maximized', new Error('no window'));
    await expect(api.maximizeWindow()).rejects.toThrow('no window');
    host.replies.set('window.is_maximized', false);
    host.replies.set('window.maximize', new Error('cannot maximize'));
    await expect(api.maximizeWindow()).rejects.toThrow('cannot maximize');
  });

  it.each([
    [true, true],
    [false, false],
  ])('isWindowMaximized answers %s from the host', async (reply, expected) => {
    const { host, api } = setup();
    host.replies.set('window.is_maximized', reply);
    await expect(api.isWindowMaximized()).resolves.toBe(expected);
  });
});

describe('swallowed failures', () => {
  const swallowed: Array<[string, Call, string, unknown, unknown]> = [
    // name, call, operation, successful reply, answer on success
    ['setAutoStart(true)', (a) => a.setAutoStart(true), 'autostart.enable', null, true],
    ['setAutoStart(false)', (a) => a.setAutoStart(false), 'autostart.disable', null, true],
    ['getAutoStart', (a) => a.getAutoStart(), 'autostart.is_enabled', true, true],
    ['openExternal', (a) => a.openExternal('https://lumrafm.org/'), 'opener.open_url', null, true],
    ['setAppTheme', (a) => a.setAppTheme('light'), 'app.set_app_theme', null, true],
    ['fetchJson', (a) => a.fetchJson('https://lumrafm.org/x.json'), 'fetch_json', { a: [1] }, { a: [1] }],
  ];
  const fallbacks: Record<string, unknown> = {
    'setAutoStart(true)': false,
    'setAutoStart(false)': false,
    getAutoStart: false,
    openExternal: false,
    setAppTheme: false,
    fetchJson: null,
  };

  it.each(swallowed)('%s answers the success value', async (_name, call, operation, reply, expected) => {
    const { host, api } = setup();
    host.replies.set(operation, reply);
    await expect(call(api)).resolves.toEqual(expected);
    expect(host.callNames()).toContain(operation);
  });

  it.each(swallowed)('%s never fails: a refusal gives its fallback', async (name, call, operation) => {
    const { host, api } = setup();
    host.replies.set(operation, new Error('network down'));
    await expect(call(api)).resolves.toBe(fallbacks[name]);
  });

  it('openExternal and fetchJson send their address', async () => {
    const { host, api } = setup();
    host.replies.set('opener.open_url', null);
    host.replies.set('fetch_json', 1);
    await api.openExternal('mailto:info@lumrafm.org');
    await api.fetchJson('https://lumrafm.org/desktop/config.json');
    expect(host.calls.filter((c) => c.name !== 'get_platform').map((c) => c.args)).toEqual([
      { url: 'mailto:info@lumrafm.org' },
      { url: 'https://lumrafm.org/desktop/config.json' },
    ]);
  });

  it.each([
    ['broadcastRadioState', 'relay_radio_state'],
    ['broadcastFreqData', 'relay_freq_data'],
  ] as const)('%s sends without waiting and ignores a refusal', async (member, command) => {
    const { host, api } = setup();
    host.replies.set(command, new Error('emit failed'));
    const unhandled = vi.fn();
    process.on('unhandledRejection', unhandled);
    expect(api[member]('{"x":1}')).toBeUndefined();
    await flush();
    process.off('unhandledRejection', unhandled);
    expect(host.calls.at(-1)).toEqual({ name: command, args: { json: '{"x":1}' } });
    expect(unhandled).not.toHaveBeenCalled();
  });

  it('sends every spectrum as it was when sent, frame after frame', () => {
    const { host, api } = setup();
    host.replies.set('relay_freq_data', null);
    api.broadcastFreqData('[1]');
    api.broadcastFreqData('[2]');
    expect(host.calls.filter((c) => c.name === 'relay_freq_data').map((c) => c.args)).toEqual([
      { json: '[1]' },
      { json: '[2]' },
    ]);
  });
});

describe('a host with a message path', () => {
  it.each([
    ['broadcastRadioState', 'relay_radio_state'],
    ['broadcastFreqData', 'relay_freq_data'],
  ] as const)('%s goes out as a message, never as a request, and a failing post stays inside', (member, command) => {
    const host = new FakeHost();
    const posted: Array<[string, string]> = [];
    let fail = false;
    Object.assign(host, {
      post: (name: string, args?: Record<string, unknown>) => {
        if (fail) throw new Error('no channel');
        posted.push([name, JSON.stringify(args)]);
      },
    });
    const { api } = setup({ host });
    api[member]('[1]');
    api[member]('[2]');
    fail = true;
    expect(() => api[member]('[3]')).not.toThrow();
    expect(posted).toEqual([
      [command, '{"json":"[1]"}'],
      [command, '{"json":"[2]"}'],
    ]);
    expect(host.callNames()).not.toContain(command);
  });
});

describe('without a host', () => {
  it('host-bound members are skipped or fall back, never fail, as in a plain browser', async () => {
    const { api } = setup({ host: null });
    expect(api.hosted).toBe(false);
    for (const call of [
      () => api.openMiniPlayer(),
      () => api.closeMiniPlayer(),
      () => api.minimizeWindow(),
      () => api.maximizeWindow(),
      () => api.closeWindow(),
      () => api.requestRadioState(),
      () => api.sendRadioCommand('togglePlay'),
      () => api.getItem('k'),
    ]) {
      await expect(call()).resolves.toBeUndefined();
    }
    await expect(api.isWindowMaximized()).resolves.toBe(false);
    await expect(api.setAutoStart(true)).resolves.toBe(false);
    await expect(api.getWindowVisibility()).resolves.toBeNull();
    await expect(api.onWindowVisibility(() => undefined)).resolves.toBe(false);
    await expect(api.fetchJson('https://x.test/')).resolves.toBeNull();
    await expect(api.getAutoStart()).resolves.toBe(false);
    await expect(api.openExternal('https://x.test/')).resolves.toBe(false);
    expect(() => api.broadcastRadioState('{}')).not.toThrow();
    expect(() => api.onRadioState(() => undefined)).not.toThrow();
    expect(() => api.offRadioListeners()).not.toThrow();
  });

  it('has the constant isElectron false', () => {
    expect(setup({ host: null }).api.isElectron).toBe(false);
    expect(setup().api.isElectron).toBe(false);
    expect(setup().api.hosted).toBe(true);
  });
});

describe('platform value', () => {
  it('reads "linux" until the host answers, then the answer', async () => {
    const host = new FakeHost();
    host.replies.set('get_platform', 'win32');
    const { api } = setup({ host });
    expect(api.getPlatform()).toBe('linux');
    expect(api.platform).toBe('linux');
    await flush();
    expect(api.getPlatform()).toBe('win32');
    expect(api.platform).toBe('win32');
    expect(host.calls.filter((c) => c.name === 'get_platform')).toEqual([{ name: 'get_platform', args: {} }]);
  });

  it.each([
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)', 'darwin'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64)', 'win32'],
    ['Mozilla/5.0 (X11; Linux x86_64)', 'linux'],
    ['MAC and WIN both present', 'darwin'],
    ['', 'linux'],
  ])('falls back to the user agent %j -> %s when the request fails', async (userAgent, expected) => {
    expect(platformFromUserAgent(userAgent)).toBe(expected);
    const withoutHost = setup({ host: null, userAgent });
    await flush();
    expect(withoutHost.api.getPlatform()).toBe(expected);
    const refusing = new FakeHost();
    refusing.replies.set('get_platform', new Error('refused'));
    const withRefusal = setup({ host: refusing, userAgent });
    await flush();
    expect(withRefusal.api.platform).toBe(expected);
  });

  it('treats a non-text answer like a failed request', async () => {
    const host = new FakeHost();
    host.replies.set('get_platform', 42);
    const { api } = setup({ host, userAgent: 'Windows NT' });
    await flush();
    expect(api.getPlatform()).toBe('win32');
  });
});

describe('listener registry', () => {
  it('delivers payloads to every subscribed callback; request-state callbacks get no argument', () => {
    const { host, api } = setup();
    const first = vi.fn();
    const second = vi.fn();
    const request = vi.fn();
    api.onRadioState(first);
    api.onRadioState(second);
    api.onRadioRequestState(request);
    host.emit('radio-state', '{"isPlaying":true}');
    host.emit('radio-request-state', null);
    expect(first).toHaveBeenCalledWith('{"isPlaying":true}');
    expect(second).toHaveBeenCalledWith('{"isPlaying":true}');
    expect(request).toHaveBeenCalledTimes(1);
    expect(request.mock.calls[0]).toEqual([]);
  });

  it.each([
    ['onRadioState', 'radio-state'],
    ['onRadioExecute', 'radio-execute'],
    ['onRadioRequestState', 'radio-request-state'],
    ['onFreqData', 'radio-freq-data'],
  ] as const)('%s listens for %s', (member, event) => {
    const { host, api } = setup();
    api[member](() => undefined);
    expect(host.listen).toHaveBeenCalledWith(event, expect.any(Function));
  });

  it('a subscription tells when the host has confirmed it, and never fails', async () => {
    const host = new FakeHost();
    host.autoConfirm = false;
    const { api } = setup({ host });
    let settled: boolean | undefined;
    api.onRadioState(() => undefined).then((v) => (settled = v));
    await flush();
    expect(settled).toBeUndefined();
    host.confirmAll();
    await flush();
    expect(settled).toBe(true);
    host.listen.mockImplementationOnce(() => Promise.reject(new Error('not allowed')));
    await expect(api.onFreqData(() => undefined)).resolves.toBe(false);
    await expect(setup({ host: null }).api.onRadioExecute(() => undefined)).resolves.toBe(false);
  });

  it('offRadioListeners drains state, execute, request-state and freq-data in that order', async () => {
    const { host, api } = setup();
    api.onFreqData(() => undefined);
    api.onRadioRequestState(() => undefined);
    api.onRadioExecute(() => undefined);
    api.onRadioState(() => undefined);
    api.onRadioState(() => undefined);
    await flush();
    api.offRadioListeners();
    await flush();
    expect(host.unlistenOrder).toEqual([
      'radio-state',
      'radio-state',
      'radio-execute',
      'radio-request-state',
      'radio-freq-data',
    ]);
    api.offRadioListeners();
    await flush();
    expect(host.unlistenOrder).toHaveLength(5);
  });

  it('offFreqData removes only the spectrum listeners', async () => {
    const { host, api } = setup();
    const state = vi.fn();
    const freq = vi.fn();
    api.onRadioState(state);
    api.onFreqData(freq);
    await flush();
    api.offFreqData();
    await flush();
    host.emit('radio-state', 's');
    host.emit('radio-freq-data', 'f');
    expect(state).toHaveBeenCalledWith('s');
    expect(freq).not.toHaveBeenCalled();
    expect(host.unlistenOrder).toEqual(['radio-freq-data']);
  });

  it('a drain before the host confirms a subscription leaves that listener in place', async () => {
    const host = new FakeHost();
    host.autoConfirm = false;
    const { api } = setup({ host });
    const callback = vi.fn();
    api.onRadioState(callback);
    api.offRadioListeners();
    host.confirmAll();
    await flush();
    host.emit('radio-state', 'still here');
    expect(callback).toHaveBeenCalledWith('still here');
    api.offRadioListeners();
    await flush();
    host.emit('radio-state', 'gone');
    expect(callback).toHaveBeenCalledTimes(1);
  });

  it('a refused subscription enters nothing and a failing unlisten does not stop the drain', async () => {
    const host = new FakeHost();
    const { api } = setup({ host });
    host.listen.mockImplementationOnce(() => Promise.reject(new Error('not allowed')));
    api.onRadioState(() => undefined);
    host.listen.mockImplementationOnce(() => Promise.resolve(() => Promise.reject(new Error('gone'))));
    api.onRadioState(() => undefined);
    api.onRadioState(() => undefined);
    await flush();
    expect(() => api.offRadioListeners()).not.toThrow();
    await flush();
    expect(host.unlistenOrder).toEqual(['radio-state']);
  });
});

describe('installBridge', () => {
  it('puts a read-only electronAPI on the window, built on the injected host', async () => {
    const host = new FakeHost();
    host.replies.set('create_mini_player', null);
    const win = { __lumraHost: host, navigator: { userAgent: 'X11' } } as unknown as Window;
    const api = installBridge(win);
    expect(win.electronAPI).toBe(api);
    expect(() => {
      (win as { electronAPI: unknown }).electronAPI = {};
    }).toThrow();
    await api.openMiniPlayer();
    expect(host.callNames()).toContain('create_mini_player');
  });
});
