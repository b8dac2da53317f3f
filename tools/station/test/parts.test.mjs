// The station's pieces on their own, without starting any process.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { parseArgs } from '../lib/options.mjs';
import {
  FaultTable,
  RequestLog,
  validateFault,
  validatePath,
  ControlError,
  MAX_FAULTS,
  allowedOrigin,
} from '../lib/http-kit.mjs';
import { Rotation, HISTORY_LIMIT, nowPlayingJson } from '../lib/nowplaying.mjs';
import { Garble, listenersOfMount, Stall } from '../lib/station.mjs';
import { jsonOfSize } from '../lib/service.mjs';
import { historyPage, schemeFromQuery } from '../lib/pages.mjs';
import { updateRecord } from '../lib/catalog.mjs';
import { GUARDIAN } from '../lib/guardian.mjs';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { eventually } from '../harness.mjs';

describe('options', () => {
  it('takes ports and the rotation period, in both spellings', () => {
    const o = parseArgs([
      '--station-port',
      '9001',
      '--service-port=9002',
      '--icecast-port',
      '9003',
      '--tls-port',
      '9004',
      '--rotate-seconds',
      '1.5',
    ]);
    assert.deepEqual(
      [o.stationPort, o.servicePort, o.icecastPort, o.tlsPort, o.rotateSeconds],
      [9001, 9002, 9003, 9004, 1.5],
    );
    assert.deepEqual(parseArgs([]).stationPort, 8780);
  });

  it('takes a steady tone instead of the tracks', () => {
    assert.equal(parseArgs([]).toneHz, null);
    assert.equal(parseArgs(['--tone', '440']).toneHz, 440);
    assert.equal(parseArgs(['--tone=1000']).toneHz, 1000);
  });

  for (const [args, message] of [
    [['--station-port', '0'], /port from 1 to 65535/],
    [['--tls-port', '70000'], /port from 1 to 65535/],
    [['--service-port', 'abc'], /port from 1 to 65535/],
    [['--rotate-seconds', '0.1'], /0\.5 to 86400/],
    [['--rotate-seconds', '-3'], /0\.5 to 86400/],
    [['--station-port'], /needs a value/],
    [['--station-port', '8781'], /must differ/],
    [['--what'], /unknown option/],
    [['--tone', '10'], /hertz from 20 to 20000/],
    [['--tone', '440.5'], /hertz from 20 to 20000/],
    [['--tone', '30000'], /hertz from 20 to 20000/],
    [['--tone'], /needs a value/],
  ]) {
    it(`refuses ${args.join(' ')}`, () => assert.throws(() => parseArgs(args), message));
  }
});

describe('faults', () => {
  it('normalises valid faults', () => {
    assert.deepEqual(validateFault({ kind: 'redirect', count: 2 }), {
      kind: 'redirect',
      count: 2,
      code: 302,
    });
    assert.deepEqual(validateFault({ kind: 'status', status: 599 }, 3), {
      kind: 'status',
      status: 599,
      times: 3,
    });
    assert.deepEqual(validateFault({ kind: 'drop-after', seconds: 0.5, times: 1 }), {
      kind: 'drop-after',
      seconds: 0.5,
      times: 1,
    });
    assert.deepEqual(validateFault({ kind: 'outage', seconds: 20 }), {
      kind: 'outage',
      seconds: 20,
    });
    assert.deepEqual(validateFault({ kind: 'stall', after: 3, seconds: 30, extra: 1 }), {
      kind: 'stall',
      after: 3,
      seconds: 30,
    });
    assert.deepEqual(validateFault({ kind: 'garbage-after', seconds: 4, extra: 1 }), {
      kind: 'garbage-after',
      seconds: 4,
    });
    assert.deepEqual(validateFault({ kind: 'endless', times: 2 }), { kind: 'endless', times: 2 });
    assert.deepEqual(validateFault({ kind: 'delay', seconds: 2.5, times: 1 }), {
      kind: 'delay',
      seconds: 2.5,
      times: 1,
    });
    assert.deepEqual(validateFault({ kind: 'content-type', type: 'text/html; charset=utf-8' }), {
      kind: 'content-type',
      type: 'text/html; charset=utf-8',
    });
  });

  for (const bad of [
    null,
    [],
    { kind: 'nope' },
    { kind: 'status' },
    { kind: 'status', status: 99 },
    { kind: 'status', status: 1000 },
    { kind: 'redirect', count: 51 },
    { kind: 'redirect', count: 2, code: 200 },
    { kind: 'redirect-no-location', code: 404 },
    { kind: 'slow', bytesPerSecond: 0 },
    { kind: 'drop-after', seconds: -1 },
    { kind: 'outage' },
    { kind: 'outage', seconds: 0 },
    { kind: 'outage', seconds: 3601 },
    { kind: 'outage', seconds: '20' },
    { kind: 'hang', times: 0 },
    { kind: 'stall', seconds: 30 },
    { kind: 'stall', after: -1, seconds: 30 },
    { kind: 'stall', after: 3 },
    { kind: 'stall', after: 3, seconds: 0 },
    { kind: 'stall', after: '3', seconds: 30 },
    { kind: 'garbage-after' },
    { kind: 'garbage-after', seconds: -1 },
    { kind: 'delay' },
    { kind: 'delay', seconds: 0 },
    { kind: 'delay', seconds: '5' },
    { kind: 'content-type' },
    { kind: 'content-type', type: '' },
    { kind: 'content-type', type: 'text/html\r\nX-Injected: 1' },
    { kind: 'content-type', type: 'x'.repeat(201) },
  ]) {
    it(`refuses ${JSON.stringify(bad)}`, () => {
      assert.throws(
        () => validateFault(bad),
        (e) => e instanceof ControlError && e.status === 400,
      );
    });
  }

  it('a stall passes the bytes on, drops them while it lasts, then passes them on again', async () => {
    let t = 1000;
    const stall = new Stall(2, 5, () => t);
    const out = [];
    stall.on('data', (c) => out.push(c.toString()));
    for (const [at, text] of [
      [1000, 'a'],
      [2999, 'b'],
      [3000, 'x'],
      [7999, 'y'],
      [8000, 'c'],
      [9000, 'd'],
    ]) {
      t = at;
      stall.write(text);
    }
    stall.end();
    await new Promise((resolve) => stall.on('end', resolve));
    assert.deepEqual(out, ['a', 'b', 'c', 'd']);
  });

  it('garbage passes the bytes on until its time, then sends as many bytes with no frame sync in them', async () => {
    let t = 1000;
    const garble = new Garble(2, () => t);
    const out = [];
    garble.on('data', (c) => out.push(c));
    const frames = Buffer.alloc(4096, 0xff);
    for (const at of [1000, 2999, 3000, 9000]) {
      t = at;
      garble.write(frames);
    }
    garble.end();
    await new Promise((resolve) => garble.on('end', resolve));
    assert.deepEqual(
      out.map((c) => c.length),
      [4096, 4096, 4096, 4096],
    );
    assert.ok(out[0].equals(frames) && out[1].equals(frames));
    for (const garbage of out.slice(2)) {
      assert.equal(garbage.indexOf(0xff), -1);
      assert.ok(new Set(garbage).size > 50, 'varied bytes, not one repeated');
    }
  });

  it('refuses paths that are not plain local paths', () => {
    for (const p of ['', 'api', '//host/x', '/a?b=1', '/__control/reset', 7]) {
      assert.throws(() => validatePath(p), ControlError, String(p));
    }
    assert.equal(validatePath('/api/update.php'), '/api/update.php');
  });

  it('forgets an outage once its seconds have passed', () => {
    let now = 1_000_000;
    const table = new FaultTable(() => now);
    table.set('/a', { kind: 'outage', seconds: 20 });
    assert.equal(table.take('/a')?.kind, 'outage');
    now += 19_999;
    assert.equal(table.take('/a')?.kind, 'outage');
    now += 1;
    assert.equal(table.take('/a'), null);
    assert.equal(table.take('/a'), null);
  });

  it('counts "times" down and then forgets the fault', () => {
    const table = new FaultTable();
    table.set('/a', { kind: 'hang', times: 2 });
    table.set('/b', { kind: 'no-cors' });
    assert.deepEqual([table.take('/a')?.kind, table.take('/a')?.kind, table.take('/a')], ['hang', 'hang', null]);
    assert.equal(table.take('/b').kind, 'no-cors');
    assert.equal(table.take('/b').kind, 'no-cors');
  });

  it('holds a bounded number of faults', () => {
    const table = new FaultTable();
    for (let i = 0; i < MAX_FAULTS; i++) table.set(`/p${i}`, { kind: 'hang' });
    table.set('/p0', { kind: 'no-cors' }); // replacing is always possible
    assert.throws(
      () => table.set('/one-more', { kind: 'hang' }),
      (e) => e.status === 409,
    );
  });

  it('keeps only the newest requests in the log', () => {
    const log = new RequestLog(3);
    for (let i = 0; i < 5; i++) log.add({ path: i % 2 ? '/odd' : '/even', i });
    assert.deepEqual(
      log.query(null, 10).map((e) => e.i),
      [2, 3, 4],
    );
    assert.deepEqual(
      log.query('/odd', 10).map((e) => e.i),
      [3],
    );
  });

  it('echoes only the page origin and loopback origins', () => {
    const table = [
      ['lumra://localhost', true],
      ['http://127.0.0.1:5173', true],
      ['https://localhost', true],
      ['http://[::1]:8080', true],
      ['http://127.0.0.1.evil.example', false],
      ['lumra://localhost.evil', false],
      ['null', false],
    ];
    for (const [origin, allowed] of table) assert.equal(allowedOrigin(origin), allowed, origin);
  });
});

describe('rotation', () => {
  it('keeps a bounded, newest-first history of what played', () => {
    let now = 1_700_000_000_000;
    const rotation = new Rotation({ periodSeconds: 10, now: () => now });
    assert.equal(rotation.history.length, HISTORY_LIMIT);
    for (let i = 0; i < 100; i++) {
      const before = rotation.current;
      now += 10_000;
      rotation.advance();
      assert.equal(rotation.history[0].shId, before.shId);
      assert.notEqual(rotation.current.song.id, before.song.id);
    }
    assert.equal(rotation.history.length, HISTORY_LIMIT);
    const doc = nowPlayingJson(rotation, {
      stationBase: 'http://s',
      listeners: 4,
    });
    const times = doc.song_history.map((h) => h.played_at);
    assert.deepEqual(
      times,
      [...times].sort((a, b) => b - a),
    );
    assert.equal(times[0], doc.now_playing.played_at - 10);
    assert.equal(doc.listeners.current, 4);
    assert.equal(
      nowPlayingJson(rotation, {
        stationBase: 'http://s',
        listeners: 4,
        overrides: { listeners: 0, live: true },
      }).listeners.current,
      0,
    );
  });
});

describe('listener count from Icecast statistics', () => {
  const source = (mount, n) =>
    `<source mount="${mount}"><listener_peak>9</listener_peak><listeners>${n}</listeners></source>`;
  for (const [name, xml, expected] of [
    ['no source', '<icestats><listeners>5</listeners></icestats>', null],
    ['our mount', `<icestats>${source('/listen/lumra-fm/radio.mp3', 3)}</icestats>`, 3],
    [
      'another mount first',
      `<icestats>${source('/other.mp3', 7)}${source('/listen/lumra-fm/radio.mp3', 2)}</icestats>`,
      2,
    ],
    ['only another mount', `<icestats>${source('/other.mp3', 7)}</icestats>`, null],
  ]) {
    it(name, () => assert.equal(listenersOfMount(xml), expected));
  }
});

describe('documents', () => {
  it('makes JSON of exactly the asked size', () => {
    for (const size of [30, 31, 52, 53, 1000, 65537, 1_000_003]) {
      const text = jsonOfSize(size);
      assert.equal(Buffer.byteLength(text), size);
      assert.equal(JSON.parse(text).bytes, size);
    }
    assert.doesNotThrow(() => JSON.parse(jsonOfSize(3)));
  });

  it('escapes song texts in the history page and reads the scheme query', () => {
    const html = historyPage('dark', [{ played_at: 0, song: { title: '<script>x</script>', artist: 'A & B' } }]);
    assert.ok(!html.includes('<script>x'));
    assert.match(html, /&lt;script&gt;x&lt;\/script&gt;/);
    assert.match(html, /A &amp; B/);
    const q = (s) => schemeFromQuery(new URLSearchParams(s));
    assert.deepEqual(
      [q('color-scheme=dark'), q('theme=LIGHT'), q('color-scheme=blue'), q('')],
      ['dark', 'light', null, null],
    );
  });

  it('offers an update only when switched on, echoing a bounded version', () => {
    const off = updateRecord({ available: false }, '1.0.0', 'http://svc');
    assert.equal(off.update_available, false);
    const on = updateRecord({ available: true }, 'x'.repeat(500), 'http://svc');
    assert.equal(on.update_available, true);
    assert.equal(on.current_version.length, 64);
    assert.ok(on.changelog.features.length > 0);
    assert.equal('changelog' in updateRecord({ available: true, changelog: null }, '1.0.0', 'http://svc'), false);
  });

  it('offers the switched-on update only to callers older than the offered version', () => {
    const offer = { available: true, latest_version: '1.1.0' };
    const cases = [
      ['1.0.0', true],
      ['1.0.9', true],
      ['1.1', false],
      ['1.1.0', false],
      ['1.10.0', false],
      ['2.0.0', false],
      ['1.0.0-beta', true],
    ];
    for (const [current, offered] of cases) {
      assert.equal(updateRecord(offer, current, 'http://svc').update_available, offered, current);
    }
    assert.equal(updateRecord({ available: true }, '1.1.0', 'http://svc').update_available, false, 'the default offer');
  });
});

describe('guardian', () => {
  const alive = (pid) => {
    try {
      process.kill(pid, 0);
      return true;
    } catch {
      return false;
    }
  };

  it('ends the registered groups and removes the folder when its input closes, sparing forgotten ones', async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'lumra-station-'));
    const kept = spawn('sleep', ['60'], { detached: true, stdio: 'ignore' });
    const ended = spawn('sleep', ['60'], { detached: true, stdio: 'ignore' });
    const guardian = spawn('/bin/sh', ['-c', GUARDIAN], {
      stdio: ['pipe', 'ignore', 'pipe'],
    });
    let errors = '';
    guardian.stderr.on('data', (c) => {
      errors += c;
    });
    try {
      guardian.stdin.end(`dir ${dir}\n${kept.pid}\n${ended.pid}\nforget ${kept.pid}\n`);
      const [code] = await new Promise((resolve) => guardian.on('exit', (...a) => resolve(a)));
      assert.equal(code, 0, errors);
      assert.equal(errors, '');
      assert.ok(await eventually(() => !alive(ended.pid)), 'registered group ended');
      assert.equal(alive(kept.pid), true, 'forgotten group spared');
      assert.equal(fs.existsSync(dir), false);
    } finally {
      kept.kill('SIGKILL');
      ended.kill('SIGKILL');
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  it('"done" leaves everything alone', async () => {
    const child = spawn('sleep', ['60'], { detached: true, stdio: 'ignore' });
    try {
      const guardian = spawn('/bin/sh', ['-c', GUARDIAN], {
        stdio: ['pipe', 'ignore', 'ignore'],
      });
      guardian.stdin.end(`${child.pid}\ndone\n`);
      await new Promise((resolve) => guardian.on('exit', resolve));
      assert.equal(alive(child.pid), true);
    } finally {
      child.kill('SIGKILL');
    }
  });
});
