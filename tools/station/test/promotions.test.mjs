// The maker's web service alone (no Icecast): the promotions document, its pictures, a
// test's own document and the faults the player's promotions feed must survive.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { createService } from '../lib/service.mjs';
import { control, getJson, request } from '../harness.mjs';

let server;
let base;
const PAGE = { Origin: 'lumra://localhost' };

before(async () => {
  server = http.createServer(createService({ stationBase: 'http://127.0.0.1:1' }).handle);
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${server.address().port}`;
});

after(() => {
  server.closeAllConnections();
  server.close();
});

const truthy = (v) => v !== undefined && v !== false && v !== 0 && v !== '' && v !== null;

describe('promotions document', () => {
  it('mixes active and switched-off items, with pictures the service serves', async () => {
    const { status, headers, json } = await getJson(`${base}/promotion/ads.json`, { headers: PAGE });
    assert.equal(status, 200);
    assert.equal(headers['access-control-allow-origin'], 'lumra://localhost');
    const counts = (list) => [list.length, list.filter((i) => truthy(i.active)).length];
    assert.deepEqual(counts(json.notices), [4, 3]);
    assert.deepEqual(counts(json.banners), [4, 3]);
    assert.deepEqual(counts(json.ads), [4, 3]);
    assert.ok(
      json.banners.some((b) => !('active' in b)),
      'an item without "active"',
    );
    assert.ok(
      json.ads.some((a) => truthy(a.active) && !a.linkUrl),
      'an active ad without a link',
    );
    for (const item of [...json.banners, ...json.ads].filter((i) => i.imageUrl)) {
      assert.ok(item.imageUrl.startsWith(`${base}/promotion/img/`), item.imageUrl);
      const picture = await request(item.imageUrl);
      assert.equal(picture.status, 200, item.imageUrl);
      assert.equal(picture.headers['content-type'], 'image/png');
    }
  });

  it('serves a test document as given until restored or reset', async () => {
    const own = { notices: [{ text: 'only this', active: 'yes' }], ads: 'not a list' };
    assert.equal((await control(base, 'promotions', { document: own })).status, 200);
    assert.deepEqual((await getJson(`${base}/promotion/ads.json`)).json, own);
    assert.equal((await getJson(`${base}/__control/state`)).json.promotions, 'custom');
    await control(base, 'promotions', { document: null });
    assert.equal((await getJson(`${base}/promotion/ads.json`)).json.version, 1);
    await control(base, 'promotions', { document: [1, 2] });
    await control(base, 'reset', {});
    assert.equal((await getJson(`${base}/promotion/ads.json`)).json.version, 1);
    assert.equal((await control(base, 'promotions', {})).status, 400);
  });

  it('fails on request: error status, a body that is not JSON, an answer that never comes', async () => {
    const path = '/promotion/ads.json';
    await control(base, 'fault', { path, fault: { kind: 'status', status: 500 } });
    assert.equal((await request(`${base}${path}`)).status, 500);
    await control(base, 'fault', { path, fault: { kind: 'bad-json' } });
    const bad = await request(`${base}${path}`);
    assert.equal(bad.status, 200);
    assert.throws(() => JSON.parse(bad.body.toString('utf8')));
    await control(base, 'fault', { path, fault: { kind: 'hang' } });
    await assert.rejects(request(`${base}${path}`, { timeoutMs: 500 }), /timeout/);
    await control(base, 'reset', {});
    assert.equal((await request(`${base}${path}`)).status, 200);
  });
});

describe('configuration document', () => {
  const path = '/desktop/config.json';

  it('serves a test record as given until restored or reset', async () => {
    const own = { app: { nowPlayingInterval: 'abc' } };
    assert.equal((await control(base, 'config', { document: own })).status, 200);
    assert.deepEqual((await getJson(`${base}${path}`)).json, own);
    assert.equal((await getJson(`${base}/__control/state`)).json.config, 'custom');
    await control(base, 'config', { document: null });
    assert.equal(typeof (await getJson(`${base}${path}`)).json.app.nowPlayingInterval, 'number');
    await control(base, 'config', { document: own });
    await control(base, 'reset', {});
    assert.equal((await getJson(`${base}/__control/state`)).json.config, 'default');
    assert.equal((await control(base, 'config', {})).status, 400);
  });

  it('a delayed answer is made when asked and arrives after a later one', async () => {
    await control(base, 'config', { document: { answer: 'first' } });
    await control(base, 'fault', { path, fault: { kind: 'delay', seconds: 1.5, times: 1 } });
    const arrivals = [];
    const late = getJson(`${base}${path}`).then((r) => arrivals.push(r.json.answer));
    await control(base, 'config', { document: { answer: 'second' } });
    const prompt = getJson(`${base}${path}`).then((r) => arrivals.push(r.json.answer));
    await Promise.all([late, prompt]);
    assert.deepEqual(arrivals, ['second', 'first']);
    await control(base, 'reset', {});
  });
});
