// The spectrum goes from the main page to the mini page on the pages' own broadcast channel,
// only while the stream plays and a mini window is shown to receive it: counted as the payloads
// a listener of that channel in the main page sees over five seconds in each state, and followed
// into the mini page while it runs. The host carries none of it.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import * as h from './harness.mjs';
import { setPlaying } from './views_kit.mjs';

const WINDOW_MS = 5000;
const CHANNEL = 'lumra-spectrum';

let desktop;
let app;

/** Starts counting, in the main page, the payloads on the channel (its sender is another object). */
async function watchChannel() {
  await app.eval(
    'main',
    `if (!window.__watch) {
       window.__watch = { seen: 0, marks: 0, channel: new BroadcastChannel('${CHANNEL}') };
       window.__watch.channel.onmessage = (e) => {
         if (e.data === 'e2e-drain') window.__watch.marks++;
         else window.__watch.seen++;
       };
     }
     return true;`,
  );
}

/** Waits until every payload sent so far has been seen: a mark sent after them arrives after them. */
async function drained() {
  const marks = await app.eval(
    'main',
    `const m = window.__watch.marks; const c = new BroadcastChannel('${CHANNEL}'); c.postMessage('e2e-drain'); c.close(); return m;`,
  );
  await h.waitFor('the mark seen', () => app.eval('main', `return window.__watch.marks > ${marks}`));
}

/** The payloads seen over `ms` (an observation: what must not happen has that long). */
async function payloadsOver(ms) {
  await app.eval('main', 'window.__watch.seen = 0; return true;');
  await sleep(ms);
  return app.eval('main', 'return window.__watch.seen');
}

/** The relays the host received over `ms`. */
async function hostRelaysOver(ms) {
  await app.request({ op: 'command_counts', reset: true });
  await sleep(ms);
  const counts = await app.request({ op: 'command_counts', reset: true });
  return counts.relay_freq_data ?? 0;
}

/** Waits until payloads flow again. */
async function payloadsFlow() {
  await app.eval('main', 'window.__watch.seen = 0; return true;');
  await h.waitFor('payloads again', () => app.eval('main', 'return window.__watch.seen > 0'), { timeout: 10000 });
}

async function setMini(open) {
  const name = open ? 'create_mini_player' : 'close_mini_player';
  await app.eval('main', `await window.__lumraHost.invoke('${name}'); return true;`);
  await h.waitFor(`mini window ${open ? 'open' : 'closed'}`, async () => Boolean(await app.window('mini')) === open);
  if (open) await app.waitForPage('mini');
}

describe('the spectrum relay', { timeout: 240000 }, () => {
  before(async () => {
    desktop = await h.startDesktop();
    app = await h.launch(desktop);
    await app.waitForPage('main');
  });
  after(async () => {
    if (desktop) await h.stopDesktop(desktop);
  });

  it('sends nothing while stopped, with or without a mini window', async () => {
    await watchChannel();
    assert.equal(await payloadsOver(WINDOW_MS), 0);
    await setMini(true);
    assert.equal(await payloadsOver(WINDOW_MS), 0);
  });

  it('delivers the payloads to the mini page in order while playing, and none through the host', async () => {
    await setPlaying(app, true);
    // The mini page writes down what arrives; the test slips numbered marks in among the
    // page's own payloads, from the main page on the same channel.
    await app.eval(
      'mini',
      `window.__got = [];
       window.__gotChannel = new BroadcastChannel('${CHANNEL}');
       window.__gotChannel.onmessage = (e) => window.__got.push(String(e.data));
       return true;`,
    );
    const MARKS = 50;
    const started = Date.now();
    await app.eval(
      'main',
      `const c = new BroadcastChannel('${CHANNEL}');
       for (let i = 0; i < ${MARKS}; i++) {
         c.postMessage('mark ' + i);
         await new Promise((r) => setTimeout(r, 20));
       }
       c.postMessage('mark end');
       c.close();
       return true;`,
    );
    const got = await h.waitFor('the last mark in the mini page', async () => {
      const list = await app.eval('mini', 'return window.__got');
      return list.includes('mark end') ? list : null;
    });
    const seconds = (Date.now() - started) / 1000;
    const marks = got.filter((p) => p.startsWith('mark ') && p !== 'mark end').map((p) => Number(p.slice(5)));
    assert.deepEqual(
      marks,
      Array.from({ length: MARKS }, (_, i) => i),
      'every mark, once, in order',
    );
    const spectra = got.filter((p) => !p.startsWith('mark '));
    assert.ok(spectra.length > 0, 'spectra arrive among the marks');
    for (const p of spectra) assert.match(p, /^\[\d{1,3}(,\d{1,3}){127}\]$/, 'a spectrum of 128 bands');
    const between = got.slice(got.indexOf('mark 0'), got.indexOf('mark end')).filter((p) => !p.startsWith('mark ')).length;
    assert.ok(between > 0, 'spectra between the first and the last mark');
    console.log(
      `relay: ${spectra.length} spectra in ${seconds.toFixed(1)} s (${(spectra.length / seconds).toFixed(1)} a second) reached the mini page`,
    );
    assert.equal(await hostRelaysOver(2000), 0, 'the host carries no spectrum');
    assert.equal((await app.window('mini')).listening['radio-freq-data'], undefined, 'the mini page asks the host for none');
  });

  it('stops when playback ends and when the mini window goes, and starts again when it returns', async () => {
    await setPlaying(app, false);
    await drained();
    assert.equal(await payloadsOver(WINDOW_MS), 0, 'stopped with a mini window');
    await setPlaying(app, true);
    await setMini(false);
    await drained();
    assert.equal(await payloadsOver(WINDOW_MS), 0, 'playing without a mini window');
    await setMini(true);
    await payloadsFlow();
  });

  it('reaches a reloaded mini page, whose host listeners are counted afresh', async () => {
    const listening = async (label) => (await app.window(label)).listening;
    assert.equal((await listening('main'))['radio-execute'], 1);
    assert.equal((await listening('mini'))['radio-state'], 1);

    // A reloaded page takes its listeners anew; the old document's are not kept beside them.
    await app.eval('mini', 'window.__oldDocument = true; setTimeout(() => location.reload(), 0); return true;');
    await h.waitFor(
      'the reloaded mini page listening',
      async () =>
        (await app.eval('mini', 'return window.__oldDocument !== true').catch(() => false)) &&
        (await listening('mini'))?.['radio-state'] === 1,
    );
    await h.holdsFor('one listener', async () => (await listening('mini'))['radio-state'] === 1, 500);
    const spectrum = 'const d = window.__lumraTest.mirror.getState().frequencyData; return d ? Array.from(d).join() : null;';
    const first = await h.waitFor('the reloaded mini page given a spectrum', () => app.eval('mini', spectrum), { timeout: 10000 });
    await h.waitFor('and the next', async () => (await app.eval('mini', spectrum)) !== first, { timeout: 10000 });

    // A handle let go is forgotten by the host.
    await app.eval('main', "const off = await window.__lumraHost.listen('probe', () => {}); await off(); return true;");
    assert.equal((await listening('main')).probe, undefined);
  });
});
