// Abuse of the command channel ends in rejections or drops, never a crash or a hang; and the
// page cannot be navigated away, zoomed or fed a dropped file.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import * as h from './harness.mjs';

let desktop;
let app;

async function alive() {
  assert.ok(app.running, app.stderr);
  assert.deepEqual(await app.eval('main', "return await window.__lumraHost.invoke('store_get', { key: 'probe' })"), 'still here');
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

  it('delivers or drops a flood of 10 000 relays, each accepted one exactly once, while the page answers and keeps its store', async () => {
    await app.eval(
      'mini',
      `window.__flood = [];
       window.__floodEnd = false;
       await window.__lumraHost.listen('radio-freq-data', (p) => {
         if (p === 'flood end') window.__floodEnd = true;
         else if (p.startsWith('flood ')) window.__flood.push(Number(p.slice(6)));
       });
       return true;`,
    );
    // Every hundredth call is a store write among the relays, and the page is asked for an
    // answer while the flood is under way: a listener would notice a lost setting or a page
    // that no longer answers.
    const outcome = await app.eval(
      'main',
      `const calls = [];
       const writes = [];
       let answered = null;
       for (let i = 0; i < 10000; i++) {
         calls.push(window.__lumraHost.invoke('relay_freq_data', { json: 'flood ' + i }).then(() => 'ok', (e) => 'rejected: ' + e.message));
         if (i % 100 === 0) writes.push(window.__lumraHost.invoke('store_set', { key: 'flood-' + i, value: String(i) }).then(() => 'ok', (e) => e.message));
         if (i === 5000) {
           const start = performance.now();
           answered = window.__lumraHost.invoke('store_get', { key: 'probe' }).then((v) => ({ value: v, ms: performance.now() - start }));
         }
       }
       const results = await Promise.all(calls);
       return {
         ok: results.filter((r) => r === 'ok').length,
         refusals: [...new Set(results.filter((r) => r !== 'ok'))],
         writes: await Promise.all(writes),
         answered: await answered,
       };`,
      { timeout: 240000 },
    );
    console.log(`flood: ${outcome.ok} relays accepted; a store read mid-flood answered in ${Math.round(outcome.answered.ms)} ms`);
    assert.ok(outcome.ok > 0, 'some relays get through');
    for (const refusal of outcome.refusals) assert.match(refusal, /^rejected: \S/, 'a refusal says why');
    assert.equal(outcome.answered.value, 'still here', 'the page answers during the flood');
    assert.deepEqual(new Set(outcome.writes), new Set(['ok']), 'every store write was taken');
    // A relay sent after the flood arrives after every relay of it, so once it is in, the
    // mini page has had all it will get.
    await app.eval('main', "await window.__lumraHost.invoke('relay_freq_data', { json: 'flood end' }); return true");
    await h.waitFor('the flood to arrive', () => app.eval('mini', 'return window.__floodEnd'), { timeout: 120000 });
    const got = await app.eval('mini', 'return window.__flood');
    // Every relay the host accepted arrived, once.
    assert.equal(got.length, outcome.ok);
    assert.equal(new Set(got).size, got.length);
    // Nothing written during the flood is lost.
    const stored = await app.eval(
      'main',
      `const out = [];
       for (let i = 0; i < 10000; i += 100) out.push(await window.__lumraHost.invoke('store_get', { key: 'flood-' + i }));
       return out;`,
    );
    assert.deepEqual(
      stored,
      Array.from({ length: 100 }, (_, k) => String(k * 100)),
    );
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
    // The station's address is allowed for frames, so the top frame's load of it is refused
    // at its response, before it replaces the page (here no station answers: the failed load
    // shows no error page in its place either); about: commits at once and the page is loaded
    // again in its place.
    const station = `${h.stationBase}/public/lumra-fm/schedule/embed`;
    for (const [target, loadedAgain] of [
      ['http://127.0.0.1:9/elsewhere', false],
      ['file:///etc/hostname', false],
      ['data:text/html,<p>x</p>', false],
      [station, false],
      ['lumra://localhost/index.html?again', false],
      ['about:blank', true],
    ]) {
      await app.eval('main', `window.__before = true; location.href = ${JSON.stringify(target)}; return true`).catch(() => {});
      const where = () =>
        app
          .eval('main', 'return location.origin + location.pathname + (window.__before === true ? " (same document)" : "")')
          .catch(() => null);
      if (loadedAgain) {
        await h.waitFor(`the page loaded again after ${target}`, async () => (await where()) === 'lumra://localhost/index.html');
        await app.waitForPage('main');
      } else {
        // A refusal leaves no trace to wait for: the page is watched for a while instead, the
        // same document throughout.
        await h.holdsFor(
          `on the page after ${target}`,
          async () => (await where()) === 'lumra://localhost/index.html (same document)',
          800,
        );
      }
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
    // Real key presses to the focused window (keys sent to a window id are synthetic events,
    // which the toolkit drops).
    for (const key of ['ctrl+plus', 'ctrl+equal', 'ctrl+minus', 'ctrl+KP_Add']) {
      await h.run('xdotool', ['key', key], { env: desktop.env });
    }
    await h.run('xdotool', ['mousemove', '--window', String(main.xid), '200', '200'], { env: desktop.env });
    await h.run('xdotool', ['keydown', 'ctrl', 'click', '4', 'click', '4', 'keyup', 'ctrl'], { env: desktop.env });
    // A key after them all: once the page has it, they have been handled.
    await app.eval(
      'main',
      "window.__sentinel = false; addEventListener('keydown', (e) => { if (e.key === 'F9') window.__sentinel = true; }); return true",
    );
    await h.run('xdotool', ['key', 'F9'], { env: desktop.env });
    await h.waitFor('the key after the zoom shortcuts', () => app.eval('main', 'return window.__sentinel'), { timeout: 5000 });
    assert.equal(await width(), before);
    assert.equal(await app.eval('main', 'return window.devicePixelRatio'), 1);
  });
});
