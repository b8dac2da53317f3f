import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { execFileSync } from 'node:child_process';
import http from 'node:http';
import path from 'node:path';
import {
  startStation,
  request,
  getJson,
  control,
  readFor,
  countChainedFrames,
  processesMentioning,
  eventually,
  sleep,
} from '../harness.mjs';

const MOUNT = '/listen/lumra-fm/radio.mp3';
const NOW = '/api/nowplaying/lumra-fm';
const LUMRA = { Origin: 'lumra://localhost' };
const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

describe('local station', () => {
  let st;
  let workDir;

  before(async () => {
    st = await startStation({ rotateSeconds: 2 });
    workDir = path.dirname(st.certPath);
  });

  after(async () => {
    if (!st) return;
    const { code } = await st.stop();
    assert.equal(code, 0, st.stderr());
    // Nothing it started may outlive it: Icecast runs from a config in its folder, ffmpeg
    // feeds the Icecast port.
    assert.deepEqual(processesMentioning(workDir), []);
    assert.deepEqual(processesMentioning(`127.0.0.1:${st.ports.icecast}/listen`), []);
    assert.equal(fs.existsSync(workDir), false, 'temporary folder removed');
  });

  it('prints its base addresses on the ports it was given', () => {
    assert.equal(st.station, `http://127.0.0.1:${st.ports.station}`);
    assert.equal(st.service, `http://127.0.0.1:${st.ports.service}`);
    assert.equal(st.serviceTls, `https://127.0.0.1:${st.ports.tls}`);
    assert.equal(st.icecast, `http://127.0.0.1:${st.ports.icecast}`);
  });

  it('streams MP3 frames with the CORS header, and Icecast counts the listener', async () => {
    for (const query of ['', '?type=http', '?ts=1734230000000']) {
      const listening = readFor(`${st.station}${MOUNT}${query}`, 2500);
      if (query === '') {
        const seen = await eventually(async () => (await getJson(`${st.station}/__listeners`)).json.icecast >= 1);
        assert.ok(seen, 'Icecast sees the proxied listener');
      }
      const res = await listening;
      assert.equal(res.status, 200, query);
      assert.equal(res.headers['content-type'], 'audio/mpeg');
      assert.equal(res.headers['access-control-allow-origin'], '*');
      assert.ok(res.body.length > 16 * 1024, `some audio arrived (${res.body.length} bytes)`);
      assert.ok(countChainedFrames(res.body) >= 3, 'consecutive MP3 frames');
    }
    const gone = await eventually(async () => (await getJson(`${st.station}/__listeners`)).json.icecast === 0);
    assert.ok(gone, 'the upstream listener closes with the client');
  });

  it('answers the now-playing API with the fields the player reads, and rotates', async () => {
    const first = await getJson(`${st.station}${NOW}`, { headers: LUMRA });
    assert.equal(first.status, 200);
    assert.equal(first.headers['access-control-allow-origin'], 'lumra://localhost');
    const np = first.json;
    assert.equal(typeof np.now_playing.song.title, 'string');
    assert.equal(typeof np.now_playing.song.artist, 'string');
    assert.equal(typeof np.now_playing.song.album, 'string');
    assert.match(np.now_playing.song.art, new RegExp(`^${st.station}/art/.+\\.png$`));
    assert.equal(np.live.is_live, false);
    assert.equal(typeof np.listeners.current, 'number');
    assert.equal(np.station.name, 'Lumra FM');
    assert.ok(np.song_history.length >= 25);
    const times = np.song_history.map((h) => h.played_at);
    assert.ok(times.every(Number.isInteger) && times.every((t, i) => i === 0 || t < times[i - 1]), 'newest first');
    assert.ok(times[0] <= np.now_playing.played_at);
    for (const h of np.song_history) assert.equal(typeof h.song.title, 'string');

    const art = await request(np.now_playing.song.art);
    assert.equal(art.status, 200);
    assert.equal(art.headers['content-type'], 'image/png');
    assert.deepEqual(art.body.subarray(0, 8), PNG_SIGNATURE);

    const later = await eventually(async () => {
      const next = (await getJson(`${st.station}${NOW}`)).json;
      return next.now_playing.sh_id !== np.now_playing.sh_id ? next : null;
    });
    assert.ok(later, 'a new song within a few periods');
    assert.notEqual(later.now_playing.song.title, np.now_playing.song.title);
    assert.equal(later.song_history[0].sh_id, np.now_playing.sh_id, 'the previous song heads the history');

    const history = await getJson(`${st.station}/api/station/lumra-fm/history`);
    assert.ok(Array.isArray(history.json) && history.json.length >= 25);
  });

  it('lets tests advance the song and override listeners and live', async () => {
    const before = (await getJson(`${st.station}${NOW}`)).json;
    const set = await control(st.station, 'nowplaying', {
      advance: true,
      listeners: 42,
      live: true,
    });
    assert.equal(set.status, 200);
    const after = (await getJson(`${st.station}${NOW}`)).json;
    assert.notEqual(after.now_playing.sh_id, before.now_playing.sh_id);
    assert.deepEqual([after.listeners.current, after.live.is_live], [42, true]);
    assert.equal((await control(st.station, 'nowplaying', { listeners: -1 })).status, 400);

    const song = { title: '<b>Bold</b> & co', artist: 'A <i>', album: '', art: 'metta-sutta' };
    assert.equal((await control(st.station, 'nowplaying', { song })).status, 200);
    const custom = (await getJson(`${st.station}${NOW}`)).json;
    assert.deepEqual(
      [custom.now_playing.song.title, custom.now_playing.song.artist, custom.now_playing.song.art],
      [song.title, song.artist, `${st.station}/art/metta-sutta.png`],
    );
    assert.equal(custom.song_history[0].sh_id, after.now_playing.sh_id, 'the song before heads the history');
    await control(st.station, 'nowplaying', { song: { title: 'T', artist: 'A', album: '' } });
    assert.equal((await getJson(`${st.station}${NOW}`)).json.now_playing.song.art, '');
    for (const bad of [null, 'T', { title: 'T', artist: 'A' }, { title: 1, artist: 'A', album: '' },
      { title: 'T', artist: 'A', album: '', art: 'nope' }, { title: 'x'.repeat(1001), artist: '', album: '' }]) {
      assert.equal((await control(st.station, 'nowplaying', { song: bad })).status, 400, JSON.stringify(bad));
    }
    await control(st.station, 'reset', {});
    const restored = (await getJson(`${st.station}${NOW}`)).json;
    assert.equal(restored.live.is_live, false);
    assert.notEqual(restored.listeners.current, 42);
  });

  it('serves the pages in the asked colour scheme and the preflight', async () => {
    for (const [p, scheme] of [
      ['/public/lumra-fm/schedule/embed', 'dark'],
      ['/public/lumra-fm/history', 'light'],
    ]) {
      const res = await request(`${st.station}${p}?color-scheme=${scheme}`);
      assert.equal(res.status, 200);
      assert.match(res.headers['content-type'], /^text\/html/);
      const html = res.body.toString();
      assert.match(html, new RegExp(`<meta name="color-scheme" content="${scheme}">`));
      assert.match(html, /prefers-color-scheme: dark/);
    }
    const pre = await request(`${st.station}${NOW}`, {
      method: 'OPTIONS',
      headers: {
        ...LUMRA,
        'Access-Control-Request-Method': 'GET',
        'Access-Control-Request-Headers': 'x-probe',
      },
    });
    assert.equal(pre.status, 204);
    assert.equal(pre.headers['access-control-allow-origin'], 'lumra://localhost');
    assert.equal(pre.headers['access-control-allow-headers'], 'x-probe');
  });

  it('serves the configuration, promotions and update documents, also over TLS', async () => {
    const ca = fs.readFileSync(st.certPath);
    for (const base of [st.service, st.serviceTls]) {
      const cfg = (await getJson(`${base}/desktop/config.json`, { ca, headers: LUMRA })).json;
      for (const group of ['stream', 'api', 'embeds', 'social', 'contact', 'app'])
        assert.equal(typeof cfg[group], 'object', group);
      assert.equal(cfg.stream.primary, `${st.station}${MOUNT}`);
      assert.equal(cfg.api.nowPlaying, `${st.station}${NOW}`);
      assert.equal(cfg.app.promotionsUrl, `${base}/promotion/ads.json`);

      const ads = (await getJson(`${base}/promotion/ads.json`, { ca })).json;
      assert.deepEqual([ads.notices.length, ads.banners.length, ads.ads.length], [4, 4, 4]);
      for (const item of [...ads.banners, ...ads.ads].filter((i) => i.imageUrl)) {
        const pic = await request(item.imageUrl, { ca });
        assert.equal(pic.status, 200, item.imageUrl);
        assert.deepEqual(pic.body.subarray(0, 8), PNG_SIGNATURE);
      }
    }

    const ask = () => getJson(`${st.service}/api/update.php?current_version=1.0.0&device=linux`, { headers: LUMRA });
    const none = await ask();
    assert.equal(none.headers['access-control-allow-origin'], 'lumra://localhost');
    assert.equal(none.json.data.update_available, false);
    await control(st.service, 'update', {
      available: true,
      latest_version: '2.0.0',
    });
    const offer = (await ask()).json.data;
    assert.equal(offer.update_available, true);
    assert.equal(offer.current_version, '1.0.0');
    assert.equal(offer.latest_version, '2.0.0');
    assert.ok(Array.isArray(offer.changelog.features) && offer.changelog.features.length > 0);
    assert.equal(typeof offer.download_url, 'string');
    const atLatest = `${st.service}/api/update.php?current_version=2.0.0&device=linux`;
    assert.equal(
      (await getJson(atLatest, { headers: LUMRA })).json.data.update_available,
      false,
      'the offered version itself',
    );
    const seen = (await getJson(`${st.service}/__control/requests?path=/api/update.php`)).json.requests;
    assert.equal(seen.at(-2).query, '?current_version=1.0.0&device=linux');
    await control(st.service, 'reset', {});
    assert.equal((await ask()).json.data.update_available, false);
  });

  it('offers the host test routes', async () => {
    for (const size of [10, 1000, 5 * 1024 * 1024]) {
      const res = await request(`${st.service}/__test/json?bytes=${size}`);
      assert.equal(res.status, 200);
      assert.doesNotThrow(() => JSON.parse(res.body));
      if (size >= 100) assert.equal(res.body.length, size);
    }
    assert.equal((await request(`${st.service}/__test/json?bytes=${10 * 1024 * 1024 + 1}`)).status, 400);
    const echoed = (
      await getJson(`${st.service}/__test/headers`, {
        headers: { 'X-Probe-Header': 'Value 1' },
      })
    ).json;
    assert.equal(echoed['x-probe-header'], 'Value 1');
    const text = await request(`${st.service}/__test/text?body=${encodeURIComponent('<p>ä & ü</p>')}`);
    assert.equal(text.body.toString(), '<p>ä & ü</p>');
    assert.match(text.headers['content-type'], /^text\/html/);
  });

  it('serves the hostile page in the frames while told to, its attachments and its marks', async () => {
    const pages = ['/public/lumra-fm/schedule/embed', '/public/lumra-fm/history'];
    const hostile = { acts: ['download', 'alert', 'top'], file: 'notes.txt', top: 'lumra://localhost/index.html?x=1' };
    assert.equal((await control(st.station, 'embed', { hostile })).status, 200);
    for (const p of pages) {
      const html = (await request(`${st.station}${p}`)).body.toString();
      assert.match(html, /"acts":\["download","alert","top"\]/, p);
      assert.match(html, /"top":"lumra:\/\/localhost\/index.html\?x=1"/, p);
    }
    assert.equal((await control(st.station, 'embed', { hostile: null })).status, 200);
    for (const p of pages) assert.doesNotMatch((await request(`${st.station}${p}`)).body.toString(), /hostile/, p);
    // The same page at its own address, described by its query; a bad description is refused.
    const own = await request(`${st.station}/hostile/page?acts=print,open`);
    assert.equal(own.status, 200);
    assert.match(own.body.toString(), /"acts":\["print","open"\]/);
    for (const query of ['', '?acts=format-disk', '?acts=top', '?acts=alert&file=../x']) {
      assert.equal((await request(`${st.station}/hostile/page${query}`)).status, 400, query);
    }
    for (const body of [{}, { hostile: 1 }, { hostile: { acts: [] } }, { hostile: { acts: ['download'], file: '.bashrc' } }]) {
      assert.equal((await control(st.station, 'embed', body)).status, 400, JSON.stringify(body));
    }

    const file = await request(`${st.station}/hostile/download?name=notes.txt`);
    assert.equal(file.status, 200);
    assert.equal(file.headers['content-disposition'], 'attachment; filename="notes.txt"');
    assert.equal(file.body.toString(), 'written by the station into notes.txt\n');
    assert.equal((await request(`${st.station}/hostile/download?name=a/b`)).status, 400);

    // The endless attachment goes on past any size until the client leaves, and says so.
    const endless = await new Promise((resolve, reject) => {
      http.get(`${st.station}/hostile/endless?name=big.bin`, (res) => {
        let bytes = 0;
        res.on('data', (c) => {
          bytes += c.length;
          if (bytes > 8 * 1024 * 1024) {
            res.destroy();
            resolve({ headers: res.headers, bytes });
          }
        });
      }).on('error', reject);
    });
    assert.equal(endless.headers['content-disposition'], 'attachment; filename="big.bin"');
    assert.ok(
      await eventually(async () => {
        const sent = (await getJson(`${st.station}/__control/state`)).json.endless;
        return sent.length === 1 && sent[0].closed && sent[0].bytes >= endless.bytes;
      }),
      'the station saw the client leave',
    );

    assert.equal((await request(`${st.station}/hostile/mark?act=alert&result=undefined`)).status, 204);
    const marks = (await getJson(`${st.station}/__control/requests?path=/hostile/mark`)).json.requests;
    assert.equal(marks.at(-1).query, '?act=alert&result=undefined');
    assert.equal((await control(st.station, 'reset', {})).status, 200);
    assert.deepEqual((await getJson(`${st.station}/__control/state`)).json.endless, []);
  });

  it('answers odd paths, methods and control requests with clear errors', async () => {
    for (const [base, p] of [
      [st.station, '/nope'],
      [st.station, '/art/../../etc/passwd'],
      [st.station, '/art/%2e%2e%2fx.png'],
      [st.station, '//api/nowplaying/lumra-fm'],
      [st.service, '/promotion/img/nothing.png'],
      [st.service, '/__control/nothing'],
    ]) {
      assert.equal((await request(`${base}${p}`)).status, 404, p);
    }
    assert.equal((await request(`${st.station}${NOW}`, { method: 'DELETE' })).status, 405);
    for (const body of [
      '{not json',
      { path: 'no-slash', fault: { kind: 'hang' } },
      { path: NOW, fault: { kind: 'explode' } },
      { path: NOW, fault: { kind: 'status', status: 42 } },
      { path: NOW, fault: { kind: 'redirect', count: 0 } },
      { path: NOW },
    ]) {
      const res = await control(st.station, 'fault', body);
      assert.equal(res.status, 400, JSON.stringify(body));
      assert.equal(typeof res.json.error, 'string');
    }
    assert.deepEqual((await getJson(`${st.station}/__control/state`)).json.faults, {});
  });

  describe('faults', () => {
    const JSON_PATH = '/__test/json';
    const fault = (base, p, f, extra = {}) => control(base, 'fault', { path: p, fault: f, ...extra });

    // Each case sets one fault, checks the faulted reply, clears it and checks recovery.
    const cases = [
      ...[404, 500, 503, 204, 304, 599].map((status) => ({
        name: `status ${status}`,
        fault: { kind: 'status', status },
        async check(url) {
          const res = await request(url);
          assert.equal(res.status, status);
          if (status === 204 || status === 304) assert.equal(res.body.length, 0);
        },
      })),
      {
        name: 'redirect chain',
        fault: { kind: 'redirect', count: 3, code: 301 },
        async check(url) {
          let next = url;
          for (let hop = 0; hop < 3; hop++) {
            const res = await request(next, { headers: LUMRA });
            assert.equal(res.status, 301, `hop ${hop}`);
            assert.equal(res.headers['access-control-allow-origin'], 'lumra://localhost');
            next = new URL(res.headers.location, next).href;
          }
          const last = await getJson(next);
          assert.equal(last.status, 200);
          assert.equal(last.json.station.name, 'Lumra FM');
        },
      },
      {
        name: 'redirect without location',
        fault: { kind: 'redirect-no-location', code: 302 },
        async check(url) {
          const res = await request(url);
          assert.equal(res.status, 302);
          assert.equal(res.headers.location, undefined);
        },
      },
      {
        name: 'body that is not JSON',
        fault: { kind: 'bad-json' },
        async check(url) {
          const res = await request(url);
          assert.equal(res.status, 200);
          assert.throws(() => JSON.parse(res.body));
        },
      },
      {
        name: 'JSON with trailing text',
        fault: { kind: 'trailing-text' },
        async check(url) {
          const text = (await request(url)).body.toString();
          assert.throws(() => JSON.parse(text));
          const doc = JSON.parse(text.slice(0, text.lastIndexOf('}') + 1));
          assert.equal(doc.station.name, 'Lumra FM');
        },
      },
      {
        name: 'reply that never comes',
        fault: { kind: 'hang' },
        async check(url) {
          await assert.rejects(request(url, { timeoutMs: 1500 }), /timeout/);
        },
      },
      {
        name: 'no CORS header',
        fault: { kind: 'no-cors' },
        async check(url) {
          const res = await request(url, { headers: LUMRA });
          assert.equal(res.status, 200);
          assert.equal(res.headers['access-control-allow-origin'], undefined);
        },
      },
    ];

    for (const c of cases) {
      it(c.name, async () => {
        const url = `${st.station}${NOW}`;
        assert.equal((await fault(st.station, NOW, c.fault)).status, 200);
        await c.check(url);
        await fault(st.station, NOW, null);
        const ok = await getJson(url, { headers: LUMRA });
        assert.equal(ok.status, 200);
        assert.equal(ok.headers['access-control-allow-origin'], 'lumra://localhost');
      });
    }

    it('slow body arrives whole, a little at a time', async () => {
      await fault(st.service, JSON_PATH, { kind: 'slow', bytesPerSecond: 200 });
      const url = `${st.service}${JSON_PATH}?bytes=600`;
      const early = await readFor(url, 1000);
      assert.equal(early.cutByServer, false);
      assert.ok(early.body.length < 600, `only part after one second (${early.body.length})`);
      const whole = await request(url, { timeoutMs: 20000 });
      assert.equal(whole.body.length, 600);
      assert.doesNotThrow(() => JSON.parse(whole.body));
      await fault(st.service, JSON_PATH, null);
    });

    it('"times" limits a fault to that many requests', async () => {
      await fault(st.service, JSON_PATH, { kind: 'status', status: 503 }, { times: 2 });
      const statuses = [];
      for (let i = 0; i < 3; i++) statuses.push((await request(`${st.service}${JSON_PATH}?bytes=50`)).status);
      assert.deepEqual(statuses, [503, 503, 200]);
    });

    it('stream without CORS, and a stream that drops', async () => {
      await fault(st.station, MOUNT, { kind: 'no-cors' });
      const bare = await readFor(`${st.station}${MOUNT}`, 1000);
      assert.equal(bare.status, 200);
      assert.equal(bare.headers['access-control-allow-origin'], undefined);
      assert.ok(countChainedFrames(bare.body) >= 3);

      await fault(st.station, MOUNT, { kind: 'drop-after', seconds: 1 });
      const dropped = await readFor(`${st.station}${MOUNT}`, 20000);
      assert.equal(dropped.cutByServer, true, 'the server ended the stream');
      assert.ok(dropped.body.length > 0);
      await control(st.station, 'reset', {});
      const back = await readFor(`${st.station}${MOUNT}`, 1000);
      assert.equal(back.headers['access-control-allow-origin'], '*');
    });

    it('an outage cuts the open stream, answers nothing while it lasts, and ends by itself', async () => {
      // Cut before its first bytes reached the client, the request fails instead of ending;
      // the handler is attached at once, as the cut may come before the fault call returns.
      const open = readFor(`${st.station}${MOUNT}`, 20000).catch((error) => {
        assert.match(String(error && (error.code || error.message)), /ECONNRESET|socket hang up/);
        return { cutByServer: true };
      });
      await eventually(async () => (await getJson(`${st.station}/__listeners`)).json.icecast >= 1);
      const setAt = Date.now();
      // Long enough that the checks below fall inside it even on a slow machine.
      await fault(st.station, MOUNT, { kind: 'outage', seconds: 8 });
      const cut = await open;
      assert.equal(cut.cutByServer, true, 'the open stream was cut');
      await assert.rejects(request(`${st.station}${MOUNT}`, { timeoutMs: 2000 }), /socket hang up|ECONNRESET/);
      // Other paths of the same server keep answering.
      assert.equal((await getJson(`${st.station}${NOW}`)).status, 200);
      const back = await eventually(async () => {
        try {
          return (await readFor(`${st.station}${MOUNT}`, 1000)).status === 200;
        } catch {
          return false;
        }
      });
      assert.ok(back, 'the stream answers again');
      assert.ok(Date.now() - setAt >= 8000, 'not before the outage is over');
      const res = await readFor(`${st.station}${MOUNT}`, 1000);
      assert.ok(countChainedFrames(res.body) >= 3);
    });

    it('a stalled stream sends nothing for a while on an open connection, then goes on', async () => {
      await fault(st.station, MOUNT, { kind: 'stall', after: 1, seconds: 3 });
      // When each chunk arrived, for 7 seconds: long enough to see bytes after the stall.
      const arrivals = await new Promise((resolve, reject) => {
        const seen = [];
        let stoppedByUs = false;
        const req = http.get(`${st.station}${MOUNT}`, { agent: false }, (res) => {
          res.on('data', (c) => seen.push({ at: Date.now(), bytes: c.length }));
          res.on('error', () => {});
          res.on('close', () => resolve({ seen, cutByServer: !stoppedByUs }));
          setTimeout(() => {
            stoppedByUs = true;
            req.destroy();
          }, 7000);
        });
        req.on('error', reject);
      });
      await control(st.station, 'reset', {});
      assert.equal(arrivals.cutByServer, false, 'the connection stayed open');
      const { seen } = arrivals;
      let gap = 0;
      let at = 0;
      for (let i = 1; i < seen.length; i++) {
        if (seen[i].at - seen[i - 1].at > gap) [gap, at] = [seen[i].at - seen[i - 1].at, i];
      }
      // Only a lower bound: a busy machine can make the silence longer, never shorter.
      assert.ok(gap >= 2500, `a silence of about 3 s (longest gap ${gap} ms)`);
      assert.ok(at > 0 && at < seen.length, 'bytes before and after it');
    });

    it('garbage after audio: frames first, then bytes without a frame sync, on an open connection', async () => {
      await fault(st.station, MOUNT, { kind: 'garbage-after', seconds: 1 });
      const res = await readFor(`${st.station}${MOUNT}`, 3000);
      await control(st.station, 'reset', {});
      assert.ok(countChainedFrames(res.body) >= 3, 'audio first');
      const tail = res.body.subarray(res.body.length - 4096);
      assert.ok(tail.length === 4096 && tail.indexOf(0xff) === -1, 'then no frame sync at all');
    });

    it('an endless document sends its start and then never ends, as fast as it is read', async () => {
      await fault(st.station, NOW, { kind: 'endless' });
      const { received, ended, head } = await new Promise((resolve, reject) => {
        let received = 0;
        let head = '';
        const req = http.get(`${st.station}${NOW}`, { agent: false }, (res) => {
          res.on('data', (c) => {
            if (head.length < 16) head += c.toString('utf8', 0, 16);
            received += c.length;
            if (received > 4 * 1024 * 1024) {
              req.destroy();
              resolve({ received, ended: false, head });
            }
          });
          res.on('end', () => resolve({ received, ended: true, head }));
          res.on('error', () => {});
        });
        req.on('error', reject);
      });
      await control(st.station, 'reset', {});
      assert.equal(ended, false);
      assert.ok(received > 4 * 1024 * 1024);
      assert.ok(head.startsWith('{'), head);
    });

    it('a wrong content type on the stream and on a document, the bytes unchanged', async () => {
      await fault(st.station, MOUNT, {
        kind: 'content-type',
        type: 'text/html',
      });
      const stream = await readFor(`${st.station}${MOUNT}`, 1000);
      assert.equal(stream.headers['content-type'], 'text/html');
      assert.ok(countChainedFrames(stream.body) >= 3);
      const head = await request(`${st.station}${MOUNT}`, { method: 'HEAD' });
      assert.equal(head.headers['content-type'], 'text/html');

      await fault(st.station, NOW, {
        kind: 'content-type',
        type: 'text/plain',
      });
      const doc = await request(`${st.station}${NOW}`);
      assert.equal(doc.headers['content-type'], 'text/plain');
      assert.equal(JSON.parse(doc.body).station.name, 'Lumra FM');

      await control(st.station, 'reset', {});
      assert.match((await readFor(`${st.station}${MOUNT}`, 500)).headers['content-type'], /^audio\/mpeg/);
      assert.match((await request(`${st.station}${NOW}`)).headers['content-type'], /^application\/json/);
    });

    it('a slow stream still carries MP3 frames', async () => {
      await fault(st.station, MOUNT, { kind: 'slow', bytesPerSecond: 4000 });
      const res = await readFor(`${st.station}${MOUNT}`, 2000);
      assert.ok(res.body.length < 16000, `throttled (${res.body.length} bytes in 2 s)`);
      assert.ok(countChainedFrames(res.body) >= 3);
      await control(st.station, 'reset', {});
    });
  });

  // Each way of losing the station while it runs beside the first one; nothing may remain.
  for (const way of [
    { name: 'it is killed with SIGKILL', viaShell: false },
    { name: 'its parent dies', viaShell: true },
  ]) {
    it(`a second instance runs alongside and leaves nothing behind when ${way.name}`, async () => {
      const other = await startStation({ viaShell: way.viaShell });
      try {
        const dir = path.dirname(other.certPath);
        assert.notEqual(dir, workDir);
        assert.equal((await getJson(`${other.station}${NOW}`)).status, 200);
        assert.ok(processesMentioning(dir).length > 0, 'its Icecast runs from its own folder');
        // The station's own process (under the shell, when there is one).
        const station = () =>
          processesMentioning(`--station-port ${other.ports.station} `).filter((p) => p.cmd.includes('node'));
        assert.equal(station().length, 1);
        other.child.kill('SIGKILL');
        await other.exited;
        const clean = await eventually(
          () => station().length === 0 && processesMentioning(dir).length === 0 && !fs.existsSync(dir),
        );
        assert.ok(clean, 'the station, Icecast, ffmpeg and the folder are gone');
      } finally {
        other.child.kill('SIGKILL');
      }
      // The first instance is unaffected.
      assert.equal((await getJson(`${st.station}${NOW}`)).status, 200);
    });
  }
});

// The stream decoded as a listener's player decodes it: 16-bit stereo at 44.1 kHz, left channel.
function decodeLeft(mp3) {
  const pcm = execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-i', 'pipe:0', '-f', 's16le', '-ac', '2', '-ar', '44100', 'pipe:1'], {
    input: mp3,
    maxBuffer: 64 * 1024 * 1024,
  });
  const left = new Float64Array(Math.floor(pcm.length / 4));
  for (let i = 0; i < left.length; i++) left[i] = pcm.readInt16LE(i * 4) / 32768;
  return left;
}

const rms = (samples) => Math.sqrt(samples.reduce((sum, v) => sum + v * v, 0) / samples.length);

describe('a station with a steady tone', () => {
  it('streams one pitch at one level, with no gap', async () => {
    const tone = await startStation({ extraArgs: ['--tone', '440'] });
    try {
      const res = await readFor(`${tone.station}${MOUNT}`, 3500);
      assert.equal(res.status, 200);
      // Past the decoder's first frames.
      const samples = decodeLeft(res.body).subarray(4410);
      assert.ok(samples.length > 44100, `${samples.length} samples`);
      assert.ok(Math.abs(rms(samples) - 0.5 / Math.SQRT2) < 0.02, `RMS ${rms(samples)}`);
      let crossings = 0;
      for (let i = 1; i < samples.length; i++) if (samples[i - 1] < 0 && samples[i] >= 0) crossings++;
      const hz = crossings / (samples.length / 44100);
      assert.ok(Math.abs(hz - 440) < 3, `${hz} Hz`);
      const window = 441; // 10 ms
      let quietest = Infinity;
      for (let i = 0; i + window <= samples.length; i += window) quietest = Math.min(quietest, rms(samples.subarray(i, i + window)));
      assert.ok(quietest > 0.3, `quietest 10 ms at RMS ${quietest}`);
    } finally {
      await tone.stop();
    }
  });
});

// Keeps the helper honest: a frame chain needs real frames.
it('frame check rejects bytes that are not MP3', () => {
  assert.equal(countChainedFrames(Buffer.alloc(8192, 0xff)), 0);
  assert.equal(countChainedFrames(Buffer.from('ID3 not really audio'.repeat(100))), 0);
  void sleep;
});
