// The command channel from the real page in both real windows: store, platform, relays,
// argument checks, facility refusals, fetch_json, and a hostile frame inside the page.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import fs from 'node:fs';
import path from 'node:path';

import * as h from './harness.mjs';

let desktop;
let app;

const invoke = (label, name, args) => app.invoke(label, name, args);

// Records every payload of `event` in the window, under window.__rec[event].
async function record(label, event) {
  await app.eval(
    label,
    `window.__rec = window.__rec || {};
     const name = ${JSON.stringify(event)};
     if (!window.__rec[name]) {
       window.__rec[name] = [];
       await window.__lumraHost.listen(name, (p) => window.__rec[name].push(p));
     }
     return true;`,
  );
}

const storeFile = () => path.join(desktop.env.XDG_DATA_HOME, 'org.lumrafm.fm.desktop', 'lumrafm-storage.json');
const readStoreFile = () => (fs.existsSync(storeFile()) ? fs.readFileSync(storeFile(), 'utf8') : null);

describe('commands from the real page', { timeout: 300000 }, () => {
  before(async () => {
    desktop = await h.startDesktop();
    app = await h.launch(desktop);
    await app.waitForPage('main');
    await app.eval('main', "await window.__lumraHost.invoke('create_mini_player'); return true");
    await app.waitForPage('mini');
    for (const label of ['main', 'mini']) {
      for (const event of ['radio-state', 'radio-freq-data', 'radio-execute']) await record(label, event);
    }
  });
  after(async () => {
    if (desktop) await h.stopDesktop(desktop);
  });

  it('keeps, reads and removes store values and writes them to the store file', async () => {
    const steps = [
      ['store_get', { key: 'never-set' }, null],
      ['store_set', { key: 'empty', value: '' }, null],
      ['store_get', { key: 'empty' }, ''],
      ['store_set', { key: 'k', value: 'Ñandú — 日本 "q" \\ 🎵' }, null],
      ['store_get', { key: 'k' }, 'Ñandú — 日本 "q" \\ 🎵'],
      ['store_remove', { key: 'k' }, null],
      ['store_get', { key: 'k' }, null],
      ['store_remove', { key: 'k' }, null],
    ];
    for (const [name, args, expected] of steps) {
      for (const label of ['main', 'mini']) {
        if (name !== 'store_get' && label === 'mini') continue;
        assert.deepEqual(await invoke(label, name, args), { ok: true, value: expected }, `${label} ${name} ${JSON.stringify(args)}`);
      }
    }
    assert.deepEqual(JSON.parse(readStoreFile()), { empty: '' });
  });

  it('offers a frozen window.__lumraHost that page script cannot replace', async () => {
    for (const label of ['main', 'mini']) {
      const facts = await app.eval(
        label,
        `const before = window.__lumraHost;
         try { window.__lumraHost = { label: 'forged' }; } catch {}
         try { window.__lumraHost.label = 'forged'; } catch {}
         try { delete window.__lumraHost; } catch {}
         return {
           same: window.__lumraHost === before,
           frozen: Object.isFrozen(window.__lumraHost),
           label: window.__lumraHost.label,
           dispatchHidden: !Object.keys(window).includes('__lumraHost_dispatch'),
         };`,
      );
      assert.deepEqual(facts, { same: true, frozen: true, label, dispatchHidden: true });
    }
  });

  it('answers get_platform with "linux" in both windows', async () => {
    for (const label of ['main', 'mini']) {
      assert.deepEqual(await invoke(label, 'get_platform', {}), { ok: true, value: 'linux' });
    }
  });

  const texts = [
    ['a radio state snapshot', '{"isPlaying":true,"nowPlaying":{"title":"Say \\"hi\\""}}'],
    ['backslashes and quotes', 'a\\b\\\\c "d" \'e\' \\u0041'],
    ['non-ASCII', 'Ñandú — 日本語 🎵 \u2028 end'],
    ['the empty text', ''],
    ['JSON that must stay a text', '[1,2,3]'],
    ['control characters', 'line\nbreak\ttab\u0001'],
  ];
  const relays = [
    ['relay_radio_state', 'json', 'radio-state', 'main'],
    ['relay_freq_data', 'json', 'radio-freq-data', 'main'],
    ['relay_radio_command', 'cmd', 'radio-execute', 'mini'],
  ];

  for (const [command, argument, event, sender] of relays) {
    it(`${command} delivers the very text to both windows as ${event}`, async () => {
      for (const [what, text] of texts) {
        const marks = {};
        for (const label of ['main', 'mini']) marks[label] = await app.eval(label, `return window.__rec[${JSON.stringify(event)}].length`);
        assert.deepEqual(await invoke(sender, command, { [argument]: text }), { ok: true, value: null }, what);
        for (const label of ['main', 'mini']) {
          const got = await h.waitFor(`${event} in ${label}`, async () => {
            const list = await app.eval(label, `return window.__rec[${JSON.stringify(event)}].slice(${marks[label]})`);
            // The real page may relay its own state meanwhile; look for ours.
            return list.some((p) => p === text) ? list : null;
          });
          assert.ok(
            got.every((p) => typeof p === 'string'),
            `${what}: payloads are strings in ${label}`,
          );
        }
      }
    });
  }

  it('carries posted relays as messages: delivered, counted, no request made', async () => {
    await app.request({ op: 'command_counts', reset: true });
    const marker = 'posted-' + Date.now();
    const big = 'y'.repeat(1 << 20);
    await app.eval(
      'main',
      `window.__lumraHost.post('relay_freq_data', { json: ${JSON.stringify(marker)} });
       window.__lumraHost.post('relay_radio_state', { json: ${JSON.stringify(big)} });
       window.__lumraHost.post('count_probe_post', {});
       return true;`,
    );
    await h.waitFor('the posted spectrum in mini', async () =>
      (await app.eval('mini', "return window.__rec['radio-freq-data']")).includes(marker),
    );
    const bigArrived = await h.waitFor('the posted 1 MB state in mini', () =>
      app.eval('mini', `return window.__rec['radio-state'].some((p) => p.length === ${1 << 20} && /^y+$/.test(p)) || null`),
    );
    assert.equal(bigArrived, true);
    const counts = await app.request({ op: 'command_counts' });
    assert.equal(counts.count_probe_post, 1);
    assert.ok(counts.relay_freq_data >= 1, JSON.stringify(counts));
    // The page's own world has no way to the message handler but the host's event.
    assert.equal(await app.eval('main', 'return typeof window.webkit'), 'undefined');
  });

  it('relays a 1 MB text unchanged', async () => {
    await invoke('main', 'relay_freq_data', { json: 'x' });
    const result = await app.eval(
      'main',
      `const big = Array.from({ length: 1 << 20 }, (_, i) => String.fromCharCode(32 + (i % 90))).join('');
       window.__big = big;
       await window.__lumraHost.invoke('relay_freq_data', { json: big });
       return big.length;`,
    );
    assert.equal(result, 1 << 20);
    const matched = await h.waitFor('the 1 MB payload in mini', () =>
      app.eval(
        'mini',
        `const big = Array.from({ length: 1 << 20 }, (_, i) => String.fromCharCode(32 + (i % 90))).join('');
         return window.__rec['radio-freq-data'].some((p) => p === big);`,
      ),
    );
    assert.equal(matched, true);
  });

  it('rejects bad arguments with a text naming argument and command, and changes nothing', async () => {
    const cases = /** @type {[string, object, RegExp][]} */ ([
      ['relay_freq_data', { json: { bands: [1, 2] } }, /`json`.*`relay_freq_data`|`relay_freq_data`.*`json`/],
      ['relay_radio_state', { json: 42 }, /`json`.*`relay_radio_state`/],
      ['relay_radio_command', {}, /`cmd`.*`relay_radio_command`/],
      ['store_set', { key: 'bad' }, /`value`.*`store_set`/],
      ['store_set', { key: 1, value: 'v' }, /`key`.*`store_set`/],
      ['store_set', { value: 'v', key: null }, /`key`.*`store_set`/],
      ['fetch_json', { url: ['http://127.0.0.1:8781/desktop/config.json'] }, /`url`.*`fetch_json`/],
    ]);
    const storeBefore = readStoreFile();
    const mark = await app.eval('mini', "return window.__rec['radio-freq-data'].length");
    for (const [name, args, pattern] of cases) {
      const reply = await invoke('main', name, args);
      assert.equal(reply.ok, false, `${name} ${JSON.stringify(args)}`);
      assert.match(reply.error, pattern);
    }
    // A relay sent afterwards arrives first: none of the rejected ones was emitted.
    await invoke('main', 'relay_freq_data', { json: 'after-rejections' });
    const list = await h.waitFor('the marker relay', async () => {
      const l = await app.eval('mini', "return window.__rec['radio-freq-data']");
      return l.includes('after-rejections') ? l : null;
    });
    assert.equal(list.length - 1, mark);
    assert.equal(readStoreFile(), storeBefore);
    assert.deepEqual(await invoke('main', 'store_get', { key: 'bad' }), { ok: true, value: null });
  });

  it('refuses unknown names, ungranted operations and granted ones this host does not carry out', async () => {
    const cases = [
      ['no_such_command', 'Command no_such_command not found'],
      ['window.set_title', 'Command window.set_title not allowed by ACL'],
      ['window.set_size', 'Command window.set_size not allowed by ACL'],
      ['window.inner_size', 'window.inner_size is not available on this platform'],
    ];
    const title = await h.xprop(desktop, (await app.window('mini')).xid, '_NET_WM_NAME');
    for (const label of ['main', 'mini']) {
      for (const [name, text] of cases) {
        assert.deepEqual(await invoke(label, name, { title: 'changed' }), { ok: false, error: text }, `${label} ${name}`);
      }
    }
    assert.equal(await h.xprop(desktop, (await app.window('mini')).xid, '_NET_WM_NAME'), title);
    assert.match(title, /"Lumra FM — Mini Player"/);
  });

  it('refuses opening addresses the opener does not accept', async () => {
    for (const url of ['file:///etc/passwd', 'javascript:alert(1)', 'example.com', 'ftp://x.example']) {
      const reply = await invoke('main', 'opener.open_url', { url });
      assert.equal(reply.ok, false, url);
      assert.match(reply.error, /failed regex validation/);
    }
  });

  it('refuses addresses with a control character or line separator anywhere, or a mail field beyond to, cc, subject and body', async () => {
    const head = 'Scoped command argument at position 0 was found, but ';
    const control = 'holds a control character or line separator';
    const field = 'a mailto address may carry only the fields to, cc, subject and body';
    const cases = [
      ['https://example.com/a\nb', control],
      ['https://example.com/a\r\nX: 1', control],
      ['https://example.com/a\u0085', control],
      ['https://example.com/a\u2028b', control],
      ['mailto:x@example.com?attach=/etc/passwd', field],
      ['mailto:x@example.com?subject=hi&%61ttach=/etc/passwd', field],
      ['MAILTO:x@example.com?Bcc=y@example.com', field],
    ];
    for (const [url, why] of cases) {
      assert.deepEqual(await invoke('main', 'opener.open_url', { url }), { ok: false, error: head + why }, url);
    }
  });

  it('refuses a colour scheme it does not know, by its exact name', async () => {
    const dark = "return matchMedia('(prefers-color-scheme: dark)').matches;";
    const before = await app.eval('main', dark);
    for (const theme of ['Dark', 'dark ', '', 'purple']) {
      assert.deepEqual(await invoke('main', 'app.set_app_theme', { theme }), { ok: false, error: `unknown theme: ${theme}` }, theme);
    }
    assert.equal(await app.eval('main', dark), before);
  });

  it('rejects malformed request bodies without storing anything', async () => {
    const storeBefore = readStoreFile();
    const statuses = await app.eval(
      'main',
      `const out = [];
       for (const body of ['not json', '[1,2]', '"text"', '', '{"key":"m","value":"v"', 'null']) {
         const r = await fetch('ipc://localhost/store_set', { method: 'POST', body });
         out.push([r.status, await r.text()]);
       }
       return out;`,
    );
    for (const [status, text] of statuses) {
      assert.equal(status, 400);
      assert.match(text, /store_set/);
    }
    assert.equal(readStoreFile(), storeBefore);
  });

  it('fetch_json returns the parsed document or the error text', async () => {
    const ok = await invoke('main', 'fetch_json', { url: `${h.serviceBase}/__test/json?bytes=2000` });
    assert.equal(ok.ok, true);
    assert.equal(ok.value.bytes, 2000);
    const missing = await invoke('mini', 'fetch_json', { url: `${h.serviceBase}/no/such/document` });
    assert.deepEqual(missing, { ok: false, error: 'HTTP 404 Not Found' });
  });

  it('counts the command requests the channel accepts, by name, and resets the counts', async () => {
    await app.request({ op: 'command_counts', reset: true });
    for (const [label, name, times] of /** @type {[string, string, number][]} */ ([
      ['main', 'count_probe_main', 3],
      ['mini', 'count_probe_mini', 2],
      ['mini', 'get_window_visibility', 1],
    ])) {
      for (let i = 0; i < times; i++) await invoke(label, name, {});
    }
    // A malformed body still reaches dispatch (and is rejected there).
    await app.eval('main', "await fetch('ipc://localhost/count_probe_main', { method: 'POST', body: 'nope' }); return true");
    const counts = await app.request({ op: 'command_counts', reset: true });
    assert.equal(counts.count_probe_main, 4);
    assert.equal(counts.count_probe_mini, 2);
    assert.ok(counts.get_window_visibility >= 1, JSON.stringify(counts));
    const after = await app.request({ op: 'command_counts' });
    assert.equal(after.count_probe_main, undefined);
    assert.equal(after.count_probe_mini, undefined);
  });

  it('runs nothing for a frame of another origin that calls every command', async () => {
    const storeBefore = readStoreFile();
    const commands = [
      ['store_set', { key: 'hostile', value: 'x' }],
      ['store_remove', { key: 'empty' }],
      ['store_get', { key: 'empty' }],
      ['get_platform', {}],
      ['relay_radio_state', { json: 'hostile-state' }],
      ['relay_freq_data', { json: 'hostile-freq' }],
      ['relay_radio_command', { cmd: 'hostile-cmd' }],
      ['request_radio_state', {}],
      ['create_mini_player', {}],
      ['close_mini_player', {}],
      ['fetch_json', { url: `${h.serviceBase}/__test/json?bytes=100` }],
      ['get_window_focus', {}],
      ['notify_song', { title: 'hostile', artist: '', album: '', cover: '' }],
      ['window.hide', {}],
      ['event.listen', { event: 'radio-state' }],
      ['opener.open_url', { url: 'https://example.com/x' }],
      ['count_probe_hostile', {}],
    ];
    await record('main', 'radio-request-state');
    const requestsBefore = await app.eval('main', "return window.__rec['radio-request-state'].length");
    const refusedBefore = await app.request({ op: 'refused' });
    await app.request({
      op: 'frame_script',
      script: `if (location.origin === ${JSON.stringify(h.stationBase)}) (async () => {
        const out = [];
        for (const [name, args] of ${JSON.stringify(commands)}) {
          try {
            const r = await fetch('ipc://localhost/' + name, { method: 'POST', body: JSON.stringify(args) });
            out.push([name, 'read ' + r.status]);
          } catch (e) { out.push([name, 'blocked']); }
        }
        out.push(['__lumraHost in the frame', typeof window.__lumraHost === 'undefined' ? 'blocked' : 'present']);
        const handlers = window.webkit && window.webkit.messageHandlers;
        out.push(['the message path in the frame', handlers && handlers.post ? 'present' : 'blocked']);
        try {
          top.dispatchEvent(new CustomEvent('lumra-host-post', { detail: 'count_probe_hostile\\n{}' }));
          out.push(['an event on the top window', 'sent']);
        } catch (e) { out.push(['an event on the top window', 'blocked']); }
        parent.postMessage({ hostile: out }, '*');
      })();`,
    });
    const results = await app.eval(
      'main',
      `const got = new Promise((resolve) => addEventListener('message', (e) => e.data && e.data.hostile && resolve(e.data.hostile)));
       const frame = document.createElement('iframe');
       frame.src = ${JSON.stringify(`${h.stationBase}/public/lumra-fm/schedule/embed`)};
       document.body.appendChild(frame);
       const r = await Promise.race([got, new Promise((res) => setTimeout(() => res('no answer from the frame'), 15000))]);
       frame.remove();
       return r;`,
      { timeout: 40000 },
    );
    assert.ok(Array.isArray(results), String(results));
    assert.equal(results.length, commands.length + 3);
    // CORS keeps the reply from the frame, but the request reached the host; the host
    // refused it before running anything.
    for (const [name, outcome] of results) assert.equal(outcome, 'blocked', name);
    assert.equal((await app.request({ op: 'refused' })) - refusedBefore, commands.length);
    assert.equal((await app.request({ op: 'command_counts' })).count_probe_hostile, undefined);
    // (The last entries: the host's script is not injected into frames, and neither its
    // message path nor the top window's events are within the frame's reach.)
    await invoke('main', 'relay_radio_state', { json: 'after-hostile' });
    await h.waitFor('the marker', async () => (await app.eval('mini', "return window.__rec['radio-state']")).includes('after-hostile'));
    for (const [label, event, text] of [
      ['mini', 'radio-state', 'hostile-state'],
      ['mini', 'radio-freq-data', 'hostile-freq'],
      ['main', 'radio-execute', 'hostile-cmd'],
    ]) {
      assert.equal(await app.eval(label, `return window.__rec[${JSON.stringify(event)}].includes(${JSON.stringify(text)})`), false);
    }
    assert.equal(await app.eval('main', "return window.__rec['radio-request-state'].length"), requestsBefore);
    assert.equal(readStoreFile(), storeBefore);
    const windows = await app.windows();
    assert.deepEqual(windows.map((w) => [w.label, w.visible]).sort(), [
      ['main', false],
      ['mini', true],
    ]);
  });
});
