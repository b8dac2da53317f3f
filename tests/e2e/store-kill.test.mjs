// The store file across hard kills: the real program is killed with SIGKILL at random moments
// while the page writes the store as fast as it can. After every kill the file must hold a
// whole state the program wrote (never a partial or unreadable file, never an older value
// than one already seen), the next start must read exactly that state, and the temporaries of
// interrupted rewrites must not pile up beside it.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import fs from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import * as h from './harness.mjs';

const KILLS = 15;
const SETS_PER_ROUND = 10000;
const BATCH = 50;
const KEY = 'kill-counter';
// A value long enough that each rewrite spends a while in write() and fsync().
const PADDING = 'x'.repeat(4000);
const FILE_NAME = 'lumrafm-storage.json';
const TEMPORARY = new RegExp(`^${FILE_NAME.replace(/\./g, '\\.')}\\.[A-Za-z0-9]{6}$`);

let desktop;

const folder = () => path.join(desktop.env.XDG_DATA_HOME, 'org.lumrafm.fm.desktop');
const storeFile = () => path.join(folder(), FILE_NAME);
const temporaries = () => (fs.existsSync(folder()) ? fs.readdirSync(folder()).filter((n) => TEMPORARY.test(n)) : []);

// The store's own format: one JSON object whose members are all strings, no byte-order mark.
function parseStore(text) {
  assert.ok(!text.startsWith('\uFEFF'), 'no byte-order mark');
  const map = JSON.parse(text);
  assert.ok(map !== null && typeof map === 'object' && !Array.isArray(map), 'an object');
  for (const [key, value] of Object.entries(map)) assert.equal(typeof value, 'string', `member ${key} is a string`);
  return map;
}

// The counter a value carries, after checking it is one the test wrote.
function counterOf(value, round) {
  const match = /^(\d+)\|(x*)$/.exec(value);
  assert.ok(match, `a value the test wrote: ${value.slice(0, 40)}…`);
  assert.equal(match[2], PADDING, 'the whole padding');
  const counter = Number(match[1]);
  const written = Math.floor(counter / 100000);
  assert.ok(
    written >= 1 && written <= round && counter % 100000 >= 1 && counter % 100000 <= SETS_PER_ROUND,
    `a counter the test wrote: ${counter}`,
  );
  return counter;
}

// Starts SETS_PER_ROUND sets with rising counters, BATCH requests in flight at a time, and
// returns at once; the page keeps going until it is killed.
const WRITER = (base) => `
  window.__sent = 0;
  (async () => {
    for (let i = 1; i <= ${SETS_PER_ROUND}; ) {
      const batch = [];
      for (let j = 0; j < ${BATCH} && i <= ${SETS_PER_ROUND}; j++, i++) {
        batch.push(window.__lumraHost.invoke('store_set', { key: '${KEY}', value: String(${base} + i) + '|' + '${PADDING}' }));
      }
      window.__sent = i - 1;
      await Promise.allSettled(batch);
    }
  })();
  return true;`;

describe('the store file when the program is killed while writing', { timeout: 480000 }, () => {
  before(async () => {
    desktop = await h.startDesktop({ station: false });
  });
  after(async () => {
    if (desktop) await h.stopDesktop(desktop);
  });

  it('after every SIGKILL the file is a whole written state, read back at the next start, and temporaries do not pile up', async (t) => {
    let last = 0; // the counter the file held after the previous kill
    let killedMidRewrite = 0;
    const landed = [];
    let leftBehind = [];
    for (let round = 1; round <= KILLS; round++) {
      const app = await h.launch(desktop);
      try {
        await app.waitForPage('main', 30000);
      } catch (error) {
        error.message += ` (round ${round}, running ${app.running}): ${app.stderr.slice(-3000)}`;
        throw error;
      }

      // The start swept what the previous kill left, and read the state the file holds.
      for (const name of leftBehind) assert.ok(!fs.existsSync(path.join(folder(), name)), `round ${round}: ${name} swept at start`);
      const stored = await app.eval('main', `return await window.__lumraHost.invoke('store_get', { key: '${KEY}' });`);
      if (last === 0) assert.equal(stored, null);
      else assert.equal(counterOf(stored, round), last, `round ${round}: the start reads the state the kill left`);

      await app.eval('main', WRITER(round * 100000));
      await sleep(100 + Math.random() * 1500);
      const sentBefore = await app.eval('main', 'return window.__sent;').catch(() => null);
      app.connection?.destroy();
      app.child.kill('SIGKILL');
      const exit = await app.exited;
      assert.equal(exit.signal, 'SIGKILL');

      leftBehind = temporaries();
      if (leftBehind.length > 0) killedMidRewrite++;
      assert.ok(leftBehind.length <= 1, `round ${round}: at most the one interrupted rewrite's temporary: ${leftBehind}`);

      assert.ok(fs.existsSync(storeFile()) || last === 0, `round ${round}: the file is not lost once written`);
      if (!fs.existsSync(storeFile())) continue;
      const map = parseStore(fs.readFileSync(storeFile(), 'utf8'));
      if (!(KEY in map)) {
        assert.equal(last, 0, `round ${round}: the key is not lost once written`);
        continue;
      }
      const counter = counterOf(map[KEY], round);
      assert.ok(counter >= last, `round ${round}: the counter went back from ${last} to ${counter}`);
      last = counter;
      landed.push({ round, sentBefore, kept: counter > round * 100000 ? counter - round * 100000 : 0 });
    }

    // A last start with nothing written: no temporary remains at all.
    const app = await h.launch(desktop);
    await app.waitForPage('main', 30000);
    assert.deepEqual(temporaries(), []);
    assert.equal(counterOf(await app.eval('main', `return await window.__lumraHost.invoke('store_get', { key: '${KEY}' });`), KILLS), last);
    await app.kill();

    assert.ok(last > 0, 'some writes reached the file before a kill');
    const rounds = landed.map((l) => `${l.round}:${l.kept}/${l.sentBefore ?? '?'}`).join(' ');
    t.diagnostic(`kills ${KILLS}, ${killedMidRewrite} left a temporary; sets in the file/sent per round: ${rounds}`);
  });
});
