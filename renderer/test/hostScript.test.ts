import { afterEach, describe, expect, it, vi } from 'vitest';
import { handleDragRegions } from '../host/dragRegions';
import { createHost, installHost, postEventName, type Channel, type PageWindow } from '../host/hostObject';
import { handOverLinks } from '../host/pageLinks';
import { forwardPosts } from '../host/postForwarder';
import { deferred } from './fakes';

const settings = { label: 'main', ipcOrigin: 'lumra-ipc://localhost' };

type Fetch = (url: string, init: RequestInit) => Promise<Response>;

function channelWith(fetch: Fetch, dispatchEvent: (event: Event) => boolean = () => true): Channel {
  return {
    fetch: fetch as typeof globalThis.fetch,
    dispatchEvent,
    CustomEvent,
    stringify: JSON.stringify,
    parse: JSON.parse,
    logError: vi.fn(),
  };
}

const answer = (status: number, text: string) => Promise.resolve(new Response(text, { status }));

/**
 * A top window of its own for each test: a fresh document (with a base address), its own
 * events and fetch, the constructors of the test's window.
 */
function fakePage(fetch: Fetch = () => answer(200, '')) {
  const events = new EventTarget();
  const doc = document.implementation.createHTMLDocument('page');
  const base = doc.createElement('base');
  base.href = 'https://lumrafm.example/page/';
  doc.head.append(base);
  const win = Object.create(window) as PageWindow & Record<string, unknown>;
  const own = (value: unknown) => ({ value, writable: true, configurable: true });
  Object.defineProperties(win, {
    top: own(win),
    document: own(doc),
    fetch: own(fetch),
    dispatchEvent: own(events.dispatchEvent.bind(events)),
    addEventListener: own(events.addEventListener.bind(events)),
  });
  return win;
}

afterEach(() => {
  vi.restoreAllMocks();
});

describe('invoke', () => {
  it.each([
    ['store_get', { key: 'volume' }, 200, '"0.5"', 'lumra-ipc://localhost/store_get', '{"key":"volume"}', '0.5'],
    ['get_platform', undefined, 200, '"linux"', 'lumra-ipc://localhost/get_platform', '{}', 'linux'],
    ['window.minimize', null, 200, '', 'lumra-ipc://localhost/window.minimize', '{}', null],
    ['a b/c?', {}, 200, 'null', 'lumra-ipc://localhost/a%20b%2Fc%3F', '{}', null],
    ['fetch_json', { url: 'x' }, 200, '{"a":[1]}', 'lumra-ipc://localhost/fetch_json', '{"url":"x"}', { a: [1] }],
  ] as const)('%s %j asks for %s and gives back the reply', async (name, args, status, text, url, body, value) => {
    const fetch = vi.fn<Fetch>(() => answer(status, text));
    const { host } = createHost(settings, channelWith(fetch));
    await expect(host.invoke(name, args as Record<string, unknown> | undefined)).resolves.toEqual(value);
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(fetch.mock.calls[0]).toEqual([url, { method: 'POST', body, cache: 'no-store' }]);
  });

  it.each([
    [403, 'Command window.set_title not allowed by ACL'],
    [404, 'Command no_such_command not found'],
    [500, ''],
  ])('rejects an answer of status %i with the host text %j', async (status, text) => {
    const { host } = createHost(
      settings,
      channelWith(() => answer(status, text)),
    );
    await expect(host.invoke('x')).rejects.toThrow(new Error(text));
  });

  it('keeps the fetch of the moment it was installed, whatever the page puts there later', async () => {
    const fetch = vi.fn<Fetch>(() => answer(200, '1'));
    const win = fakePage(fetch);
    const host = installHost(win, settings);
    const rerouted = vi.fn<Fetch>(() => answer(200, '2'));
    win.fetch = rerouted as typeof globalThis.fetch;
    await expect(host?.invoke('x')).resolves.toBe(1);
    expect(rerouted).not.toHaveBeenCalled();
  });
});

describe('post', () => {
  it.each([
    ['relay_radio_state', { json: '{"playing":true}' }, 'relay_radio_state\n{"json":"{\\"playing\\":true}"}'],
    ['relay_freq_data', undefined, 'relay_freq_data\n{}'],
    ['notify_song', null, 'notify_song\n{}'],
  ] as const)('%s %j goes out as one event with %j and no request', (name, args, detail) => {
    const fetch = vi.fn<Fetch>(() => answer(200, ''));
    const sent: Event[] = [];
    const { host } = createHost(
      settings,
      channelWith(fetch, (event) => sent.push(event) > 0),
    );
    expect(host.post?.(name, args as Record<string, unknown> | undefined)).toBeUndefined();
    expect(sent.map((e) => [e.type, (e as CustomEvent).detail])).toEqual([[postEventName, detail]]);
    expect(fetch).not.toHaveBeenCalled();
  });

  it('turns the arguments into text before it returns, so the caller may reuse them', () => {
    const sent: string[] = [];
    const { host } = createHost(
      settings,
      channelWith(
        () => answer(200, ''),
        (event) => sent.push((event as CustomEvent<string>).detail) > 0,
      ),
    );
    const args = { json: 'one' };
    host.post?.('relay_freq_data', args);
    args.json = 'two';
    host.post?.('relay_freq_data', args);
    expect(sent).toEqual(['relay_freq_data\n{"json":"one"}', 'relay_freq_data\n{"json":"two"}']);
  });
});

describe('listen and dispatch', () => {
  /** A host whose answers to event.listen and event.unlisten the test gives. */
  function listeningHost() {
    const pending: Array<{ url: string; body: unknown; reply: ReturnType<typeof deferred<Response>> }> = [];
    const fetch = vi.fn<Fetch>((url, init) => {
      const reply = deferred<Response>();
      pending.push({ url, body: JSON.parse(String(init.body)), reply });
      return reply.promise;
    });
    const channel = channelWith(fetch);
    return { ...createHost(settings, channel), pending, channel };
  }

  it('hands an event to a listener as soon as it is asked for, before the host confirms it', async () => {
    const { host, dispatch, pending } = listeningHost();
    const heard: unknown[] = [];
    const listening = host.listen('radio-state', (payload) => heard.push(payload));
    expect(pending.map((p) => [p.url, p.body])).toEqual([
      ['lumra-ipc://localhost/event.listen', { event: 'radio-state' }],
    ]);
    dispatch('radio-state', { playing: true });
    pending[0].reply.resolve(new Response('7'));
    const unlisten = await listening;
    dispatch('radio-state', { playing: false });
    expect(heard).toEqual([{ playing: true }, { playing: false }]);

    const done = unlisten();
    dispatch('radio-state', { playing: true });
    expect(pending[1].url).toBe('lumra-ipc://localhost/event.unlisten');
    expect(pending[1].body).toEqual({ event: 'radio-state', id: 7 });
    pending[1].reply.resolve(new Response('null'));
    await done;
    expect(heard).toHaveLength(2);
  });

  it('drops a listener the host refuses and gives the refusal to the caller', async () => {
    const { host, dispatch, pending } = listeningHost();
    const handler = vi.fn();
    const listening = host.listen('window-focus', handler);
    pending[0].reply.resolve(new Response('Command event.listen not allowed by ACL', { status: 403 }));
    await expect(listening).rejects.toThrow('Command event.listen not allowed by ACL');
    dispatch('window-focus', 'main');
    expect(handler).not.toHaveBeenCalled();
  });

  it('gives every listener of the event the payload, even after one that throws', async () => {
    const { host, dispatch, pending, channel } = listeningHost();
    const order: string[] = [];
    const failure = new Error('a listener failed');
    const names = ['first', 'throws', 'third'];
    const listening = names.map((name) =>
      host.listen('radio-execute', (payload) => {
        order.push(`${name}:${String(payload)}`);
        if (name === 'throws') throw failure;
      }),
    );
    const other = vi.fn();
    void host.listen('radio-state', other);
    pending.forEach((p, i) => p.reply.resolve(new Response(String(i + 1))));
    await Promise.all(listening);
    dispatch('radio-execute', 'play');
    dispatch('no-listener-event', 'x');
    expect(order).toEqual(['first:play', 'throws:play', 'third:play']);
    expect(channel.logError).toHaveBeenCalledWith(failure);
    expect(other).not.toHaveBeenCalled();
  });

  it('removes only the listener whose handle was called, of two for one event', async () => {
    const { host, dispatch, pending } = listeningHost();
    const first = vi.fn();
    const second = vi.fn();
    const a = host.listen('window-visibility', first);
    const b = host.listen('window-visibility', second);
    pending[0].reply.resolve(new Response('1'));
    pending[1].reply.resolve(new Response('2'));
    const unlistenFirst = await a;
    await b;
    const done = unlistenFirst();
    pending[2].reply.resolve(new Response('null'));
    await done;
    dispatch('window-visibility', { main: true });
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledWith({ main: true });
    expect(pending[2].body).toEqual({ event: 'window-visibility', id: 1 });
  });
});

describe('the host object on the window', () => {
  it('is put on the top window once, frozen, beside a dispatcher the page does not list', () => {
    const win = fakePage();
    const host = installHost(win, { label: 'mini', ipcOrigin: 'lumra-ipc://localhost' });
    expect(host?.label).toBe('mini');
    expect(win.__lumraHost).toBe(host);
    expect(Object.isFrozen(host)).toBe(true);
    expect(Object.keys(win)).toContain('__lumraHost');
    expect(Object.keys(win)).not.toContain('__lumraHost_dispatch');
    expect(typeof win.__lumraHost_dispatch).toBe('function');
    expect(() => {
      (win as Record<string, unknown>).__lumraHost = {};
    }).toThrow(TypeError);
    expect(() => {
      win.__lumraHost_dispatch = () => {};
    }).toThrow(TypeError);
    expect(() => delete win.__lumraHost).toThrow(TypeError);
    expect(installHost(win, settings)).toBeNull();
    expect(win.__lumraHost).toBe(host);
  });

  it('is not put on a window that is a frame', () => {
    const win = fakePage();
    Object.defineProperty(win, 'top', { value: window });
    expect(installHost(win, settings)).toBeNull();
    expect(Object.prototype.hasOwnProperty.call(win, '__lumraHost')).toBe(false);
  });

  it('hands the host events that the dispatcher on the window is given', async () => {
    const win = fakePage((url) => answer(200, url.endsWith('event.listen') ? '1' : 'null'));
    const host = installHost(win, settings);
    const heard = vi.fn();
    await host?.listen('radio-state', heard);
    (win.__lumraHost_dispatch as (event: string, payload: unknown) => void)('radio-state', { a: 1 });
    expect(heard).toHaveBeenCalledWith({ a: 1 });
  });
});

describe('links of the page', () => {
  function linkPage() {
    const win = fakePage();
    const invoke = vi.fn(() => Promise.resolve(null));
    handOverLinks(win, { invoke });
    const opened = () => invoke.mock.calls.map((call) => (call as unknown[])[1]);
    return { win, invoke, opened };
  }

  it.each([
    ['https://example.com/news?a=1', 'https://example.com/news?a=1'],
    ['mailto:listener@example.com?subject=Hi', 'mailto:listener@example.com?subject=Hi'],
    ['schedule', 'https://lumrafm.example/page/schedule'],
    ['mailto:listener@example.com?attach=/etc/passwd', null],
    ['ftp://example.com/x', null],
    ['javascript:alert(1)', null],
    ['', null],
  ])('window.open(%j) hands over %j and opens no window', (url, handed) => {
    const { win, opened } = linkPage();
    expect(win.open(url, '_blank')).toBeNull();
    expect(opened()).toEqual(handed === null ? [] : [{ url: handed }]);
  });

  it.each([
    ['https://example.com/a', '_blank', true],
    ['tel:012345', '_BLANK', true],
    ['https://example.com/a', '', false],
    ['https://example.com/a', '_self', false],
    ['mailto:x@example.com?subject=a&attach=/etc/passwd', '_blank', false],
    ['ftp://example.com/x', '_blank', false],
  ])('a click inside a link to %j with target %j is handed over: %j', (href, target, handed) => {
    const { win, opened } = linkPage();
    const link = win.document.createElement('a');
    link.href = href;
    if (target) link.target = target;
    const inner = win.document.createElement('span');
    link.append(inner);
    win.document.body.append(link);
    const click = new MouseEvent('click', { bubbles: true, cancelable: true });
    inner.dispatchEvent(click);
    expect(click.defaultPrevented).toBe(handed);
    expect(opened()).toEqual(handed ? [{ url: href }] : []);
  });
});

describe('drag regions', () => {
  function dragPage() {
    const win = fakePage();
    const invoke = vi.fn(() => Promise.resolve(null));
    handleDragRegions(win, { invoke });
    win.document.body.innerHTML =
      '<div data-drag-region id="strip"><span id="title">Lumra FM</span><button id="close"><i id="icon"></i></button>' +
      '<div data-no-drag id="free"></div></div><main id="outside"></main>';
    return { win, invoke };
  }

  it.each([
    ['title', 'mousedown', 0, 1, 'window.start_dragging'],
    ['strip', 'mousedown', 0, 1, 'window.start_dragging'],
    ['title', 'mousedown', 0, 2, null],
    ['title', 'mousedown', 2, 1, null],
    ['icon', 'mousedown', 0, 1, null],
    ['free', 'mousedown', 0, 1, null],
    ['outside', 'mousedown', 0, 1, null],
    ['title', 'dblclick', 0, 2, 'window.toggle_maximize'],
    ['close', 'dblclick', 0, 2, null],
    ['outside', 'dblclick', 0, 2, null],
  ])('%s: %s of button %i (detail %i) asks for %j', (id, type, button, detail, command) => {
    const { win, invoke } = dragPage();
    win.document.getElementById(id)?.dispatchEvent(new MouseEvent(type, { bubbles: true, button, detail }));
    expect(invoke.mock.calls.map((call) => (call as unknown[])[0])).toEqual(command === null ? [] : [command]);
  });
});

describe('the forwarder of posts', () => {
  it('hands the page post events with text to the host message handler, and nothing else', () => {
    const win = fakePage();
    const postMessage = vi.fn();
    win.webkit = { messageHandlers: { post: { postMessage } } };
    expect(forwardPosts(win)).toBe(true);
    const { host } = createHost(
      settings,
      channelWith(() => answer(200, ''), win.dispatchEvent),
    );
    host.post?.('relay_radio_state', { json: '{}' });
    win.dispatchEvent(new CustomEvent(postEventName, { detail: { name: 'not text' } }));
    win.dispatchEvent(new CustomEvent('another-event', { detail: 'x\n{}' }));
    expect(postMessage.mock.calls).toEqual([['relay_radio_state\n{"json":"{}"}']]);
  });

  it('listens to nothing where the host gave no message handler', () => {
    const win = fakePage();
    const listen = vi.spyOn(win, 'addEventListener');
    expect(forwardPosts(win)).toBe(false);
    expect(listen).not.toHaveBeenCalled();
  });
});
