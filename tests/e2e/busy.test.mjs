// The host's background work under load: fetches that never get an answer hold up neither
// the mini player's window tasks nor each other, and hold no more than the pool's bound of
// threads.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, describe, it } from 'node:test';

import * as h from './harness.mjs';
import { service } from './station_kit.mjs';

let desktop;
let app;

const invoke = (label, name, args) => app.invoke(label, name, args);

const waitShown = (expected) =>
  h.waitFor(`windows ${JSON.stringify(expected)}`, async () => JSON.stringify(await app.shown()) === JSON.stringify(expected), {
    timeout: 10000,
  });

describe('background work under load', { timeout: 200000 }, () => {
  before(async () => {
    desktop = await h.startDesktop();
    app = await h.launch(desktop);
    await app.waitForPage('main');
  });
  after(async () => {
    if (desktop) await h.stopDesktop(desktop);
  });

  it('opens and closes the mini player while five fetches wait for a server that never answers', async () => {
    const hanging = `${h.serviceBase}/desktop/config.json`;
    await service.fault('/desktop/config.json', { kind: 'hang' });
    await app.eval(
      'main',
      `window.__fetches = [];
       for (let i = 0; i < 5; i++) {
         window.__lumraHost.invoke('fetch_json', { url: ${JSON.stringify(hanging)} + '?n=' + i })
           .then((v) => window.__fetches.push(['value', v]), (e) => window.__fetches.push(['error', e.message]));
       }
       return true;`,
    );
    const held = async () => {
      const requests = await service.requests('/desktop/config.json');
      return requests.filter((r) => /^\?n=\d$/.test(r.query)).length;
    };
    await h.waitFor('the fetches held by the station', async () => (await held()) >= 2);

    // From the page: open, then close from the mini player's own page.
    assert.deepEqual(await invoke('main', 'create_mini_player'), { ok: true, value: null });
    await waitShown({ main: false, mini: true });
    await app.waitForPage('mini');
    // The page goes away with its window, so the call is not awaited there.
    await app.eval('mini', "setTimeout(() => window.__lumraHost.invoke('close_mini_player'), 100); return true");
    await waitShown({ main: true });

    // From the tray's "Mini Player" item, then closed from the page again.
    await app.request({ op: 'open_mini_task' });
    await waitShown({ main: false, mini: true });
    assert.deepEqual(await invoke('main', 'close_mini_player'), { ok: true, value: null });
    await waitShown({ main: true });

    // A sixth fetch to a server that answers does not wait behind the five either.
    const answered = await invoke('main', 'fetch_json', { url: `${h.serviceBase}/__test/json?bytes=100` });
    assert.equal(answered.ok, true, JSON.stringify(answered));

    assert.deepEqual(await app.eval('main', 'return window.__fetches'), []);
    assert.equal(await held(), 5);
    // Once the station lets go, each of the five ends with its own error.
    await service.reset();
    const ended = await h.waitFor('the five fetches to end', async () => {
      const list = await app.eval('main', 'return window.__fetches');
      return list.length === 5 ? list : null;
    });
    for (const [kind, text] of ended) {
      assert.equal(kind, 'error');
      assert.match(text, /^error sending request for url \(http:\/\/127\.0\.0\.1:8781\/desktop\/config\.json\?n=\d\)$/);
    }
  });

  it('fifty fetches a server never answers hold at most eight threads; the rest wait their turn', async () => {
    const threads = () => fs.readdirSync(`/proc/${app.child.pid}/task`).length;
    const before = threads();
    const hanging = `${h.serviceBase}/desktop/config.json`;
    await service.fault('/desktop/config.json', { kind: 'hang' });
    await app.eval(
      'main',
      `window.__many = [];
       for (let i = 0; i < 50; i++) {
         window.__lumraHost.invoke('fetch_json', { url: ${JSON.stringify(hanging)} + '?m=' + i })
           .then(() => window.__many.push('value'), () => window.__many.push('error'));
       }
       return true;`,
    );
    const held = async () => (await service.requests('/desktop/config.json')).filter((r) => /^\?m=\d+$/.test(r.query)).length;
    await h.waitFor('eight fetches held by the station', async () => (await held()) >= 8);
    // The window tasks still run at once beside them.
    await app.request({ op: 'open_mini_task' });
    await waitShown({ main: false, mini: true });
    assert.deepEqual(await invoke('main', 'close_mini_player'), { ok: true, value: null });
    await waitShown({ main: true });
    assert.equal(await held(), 8, 'no ninth fetch went out');
    // Eight for the fetches, and one a window task may have started.
    assert.ok(threads() <= before + 9, `${before} threads before, ${threads()} now`);

    // Once the station lets go, the eight end with an error and the rest take their turn.
    await service.reset();
    const ended = await h.waitFor('the fifty fetches to end', async () => {
      const list = await app.eval('main', 'return window.__many');
      return list.length === 50 ? list : null;
    });
    assert.equal(ended.filter((k) => k === 'error').length, 8);
    assert.equal(ended.filter((k) => k === 'value').length, 42);
  });
});
