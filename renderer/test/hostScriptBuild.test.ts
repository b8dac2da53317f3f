// @vitest-environment node
// The host's scripts as the host embeds and runs them: each built alone, run as a classic
// script in a context of its own (the injected one inside the block of settings the host
// writes around it), the event body as the function the host calls.
import vm from 'node:vm';
import { beforeAll, describe, expect, it, vi } from 'vitest';
import { build, type Rollup } from 'vite';
import { hostScriptConfig, hostScripts, type HostScriptName } from '../host/vite.config';

const scripts = {} as Record<HostScriptName, string>;

async function buildScript(name: HostScriptName): Promise<string> {
  const config = hostScriptConfig(name);
  const result = await build({
    ...config,
    configFile: false,
    logLevel: 'silent',
    build: { ...config.build, write: false },
  });
  const outputs = (Array.isArray(result) ? result : [result]) as Rollup.RollupOutput[];
  const chunks = outputs.flatMap((o) => o.output).filter((o): o is Rollup.OutputChunk => o.type === 'chunk');
  expect(chunks.map((c) => c.fileName)).toEqual([`${name}.js`]);
  return chunks[0].code;
}

beforeAll(async () => {
  for (const name of Object.keys(hostScripts) as HostScriptName[]) scripts[name] = await buildScript(name);
}, 60_000);

/** A page's window, made of the few things the scripts reach, in a script context of its own. */
function page(reply: (url: string, body: string) => [number, string]) {
  const events = new EventTarget();
  const requests: Array<[string, unknown]> = [];
  const messages: string[] = [];
  const win: Record<string, unknown> = {
    fetch: vi.fn(async (url: string, init: RequestInit) => {
      requests.push([url, JSON.parse(String(init.body))]);
      const [status, text] = reply(url, String(init.body));
      return new Response(text, { status });
    }),
    dispatchEvent: events.dispatchEvent.bind(events),
    addEventListener: events.addEventListener.bind(events),
    CustomEvent,
    console,
    document: { baseURI: 'lumra://localhost/index.html', addEventListener: vi.fn() },
    webkit: { messageHandlers: { post: { postMessage: (m: string) => messages.push(m) } } },
  };
  win.top = win;
  const context = vm.createContext({ window: win, URL, Response });
  const run = (code: string) => vm.runInContext(code, context);
  return { win, run, requests, messages };
}

// As injected_script.cpp writes it.
const injected = (label: string) =>
  `{\nconst hostSettings = { label: ${JSON.stringify(label)}, ipcOrigin: "lumra-ipc://localhost" };\n${scripts.injected}}\n`;

describe('the host scripts as built', () => {
  it('puts the host object for its window on the page and no name of its own among the globals', () => {
    const { win, run } = page(() => [200, '']);
    run(injected('mini'));
    expect((win.__lumraHost as { label: string }).label).toBe('mini');
    expect(typeof win.__lumraHost_dispatch).toBe('function');
    for (const name of ['hostSettings', 'host', 'installHost', 'dispatchName', 'openableAddress'])
      expect(run(`typeof ${name}`), name).toBe('undefined');
  });

  it('carry a command, an event and a post from the page to the host and back', async () => {
    const { win, run, requests, messages } = page((url) => [200, url.endsWith('event.listen') ? '3' : '"ok"']);
    run(injected('main'));
    run(scripts['host-world']);
    const host = win.__lumraHost as {
      invoke(n: string, a?: unknown): Promise<unknown>;
      listen(e: string, h: (p: unknown) => void): Promise<unknown>;
      post(n: string, a?: unknown): void;
    };
    await expect(host.invoke('store_get', { key: 'k' })).resolves.toBe('ok');
    const heard: unknown[] = [];
    await host.listen('radio-state', (payload) => heard.push(payload));
    // The engine compiles the body as a function of these two arguments.
    const emit = run(`(function (event, payload) {\n${scripts['emit-event']}\n})`) as (e: string, p: string) => void;
    emit('radio-state', '{"playing":true,"title":"Song"}');
    emit('window-focus', '"main"');
    host.post('relay_radio_state', { json: '{}' });
    expect(requests).toEqual([
      ['lumra-ipc://localhost/store_get', { key: 'k' }],
      ['lumra-ipc://localhost/event.listen', { event: 'radio-state' }],
    ]);
    expect(heard).toEqual([{ playing: true, title: 'Song' }]);
    expect(messages).toEqual(['relay_radio_state\n{"json":"{}"}']);
  });

  it('hands an event to nobody on a page without the host object', () => {
    const { run } = page(() => [200, '']);
    const emit = run(`(function (event, payload) {\n${scripts['emit-event']}\n})`) as (e: string, p: string) => void;
    expect(() => emit('radio-state', '{}')).not.toThrow();
  });

  it('open through the same address rule as the page', async () => {
    const { win, run, requests } = page(() => [200, 'null']);
    run(injected('main'));
    const open = win.open as (url: string) => null;
    for (const url of ['mailto:a@example.com?attach=/etc/passwd', 'https://example.com/a', 'ftp://example.com/'])
      expect(open(url)).toBeNull();
    await vi.waitFor(() => expect(requests).toHaveLength(1));
    expect(requests).toEqual([['lumra-ipc://localhost/opener.open_url', { url: 'https://example.com/a' }]]);
  });
});
