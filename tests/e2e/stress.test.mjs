// Abuse of the command channel ends in rejections or drops, never a crash or a hang; and the
// page cannot be navigated away, zoomed or fed a dropped file.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import * as h from './harness.mjs';

let desktop;
let app;

async function alive() {
  assert.ok(app.running, app.stderr);
  assert.deepEqual(
    await app.eval('main', "return await window.__lumraHost.invoke('store_get', { key: 'probe' })"),
    'still here',
  );
}

describe('the command channel under abuse', { timeout: 400000 }, () => {
  before(async () => {
    desktop = await h.startDesktop({ station: false });
    app = await h.launch(desktop);
    await app.waitForPage('main');
    await app.eval('main', "await window.__lumraHost.invoke('create_mini_player'); return true");
    await app.waitForPage('mini');
    await app.eval('main', "return await window.__lumraHost.invoke('store_set', { key: 'probe', value: 'still here' })");
  });
  after(async () => {
    if (desktop) await h.stopDesktop(desktop);
  });

  it('delivers or drops a flood of 10 000 relays without crashing, each accepted one exactly once', async () => {
    await app.eval(
      'mini',
      `window.__flood = [];
       await window.__lumraHost.listen('radio-freq-data', (p) => { if (p.startsWith('flood ')) window.__flood.push(Number(p.slice(6))); });
       return true;`,
    );
    const outcome = await app.eval(
      'main',
      `const calls = [];
       for (let i = 0; i < 10000; i++) calls.push(window.__lumraHost.invoke('relay_freq_data', { json: 'flood ' + i }).then(() => 'ok', (e) => 'rejected'));
       const results = await Promise.all(calls);
       return { ok: results.filter((r) => r === 'ok').length, rejected: results.filter((r) => r === 'rejected').length };`,
      { timeout: 240000 },
    );
    assert.equal(outcome.ok + outcome.rejected, 10000);
    const got = await h.waitFor(
      'the flood to settle',
      async () => {
        const a = await app.eval('mini', 'return window.__flood.length');
        await new Promise((r) => setTimeout(r, 500));
        const b = await app.eval('mini', 'return window.__flood.length');
        return a === b ? app.eval('mini', 'return window.__flood') : null;
      },
      { timeout: 120000 },
    );
    // Every relay the host accepted arrived, once.
    assert.equal(got.length, outcome.ok);
    assert.equal(new Set(got).size, got.length);
    await alive();
  });

  it('answers a 10 MB relay and 10 MB bodies of every malformed kind with a bounded outcome', async () => {
    const outcome = await app.eval(
      'main',
      `const big = 'y'.repeat(10 * 1024 * 1024);
       const out = {};
       out.relay = await window.__lumraHost.invoke('relay_radio_state', { json: big }).then(() => 'ok', (e) => 'rejected: ' + e.message.slice(0, 80));
       for (const [name, body] of [
         ['not json', big],
         ['array', '[' + '1,'.repeat(1024 * 1024) + '1]'],
         ['deep nesting', '['.repeat(100000) + ']'.repeat(100000)],
         ['unterminated', '{"key":"' + big],
       ]) {
         const r = await fetch('ipc://localhost/store_set', { method: 'POST', body });
         out[name] = r.status;
       }
       return out;`,
      { timeout: 120000 },
    );
    assert.ok(outcome.relay === 'ok' || outcome.relay.startsWith('rejected'), outcome.relay);
    for (const name of ['not json', 'array', 'deep nesting', 'unterminated']) assert.equal(outcome[name], 400, name);
    await alive();
  });

  it('keeps the top frame on the page: navigations elsewhere are refused', async () => {
    // The station's address is allowed for frames, so the top frame's load of it is stopped
    // after it started rather than refused up front.
    const station = `${h.stationBase}/public/lumra-fm/schedule/embed`;
    for (const target of ['http://127.0.0.1:9/elsewhere', 'file:///etc/hostname', 'data:text/html,<p>x</p>', station]) {
      await app.eval('main', `location.href = ${JSON.stringify(target)}; return true`).catch(() => {});
      await new Promise((r) => setTimeout(r, 800));
      await app.waitForPage('main');
      assert.equal(await app.eval('main', 'return location.origin + location.pathname'), 'lumra://localhost/index.html', target);
    }
    await alive();
  });

  it('swallows the zoom shortcuts and Ctrl+wheel', async () => {
    const main = await app.window('main');
    await app.eval('main', "return await window.__lumraHost.invoke('window.show')");
    await h.waitFor('main shown', async () => (await app.window('main')).visible);
    const width = () => app.eval('main', 'return window.innerWidth');
    const before = await width();
    await h.run('xdotool', ['windowactivate', '--sync', String(main.xid)], { env: desktop.env }).catch(() => {});
    for (const key of ['ctrl+plus', 'ctrl+equal', 'ctrl+minus', 'ctrl+KP_Add']) {
      await h.run('xdotool', ['key', '--window', String(main.xid), key], { env: desktop.env });
    }
    await h.run('xdotool', ['mousemove', '--window', String(main.xid), '200', '200'], { env: desktop.env });
    await h.run('xdotool', ['keydown', 'ctrl', 'click', '4', 'click', '4', 'keyup', 'ctrl'], { env: desktop.env });
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(await width(), before);
    assert.equal(await app.eval('main', 'return window.devicePixelRatio'), 1);
  });
});
