// The spectrum relay runs only while the stream plays and a mini window is shown to receive
// it: counted as the command requests the host receives over five seconds in each state, and
// followed into the mini page while it runs.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import * as h from './harness.mjs';
import { setPlaying } from './views_kit.mjs';

const WINDOW_MS = 5000;

let desktop;
let app;

const inPage = (label, body) => app.eval(label, `const t = window.__lumraTest; ${body}`);

/** The relays the host receives over `ms` (an observation: what must not happen has that long). */
async function relaysOver(ms) {
  await app.request({ op: 'command_counts', reset: true });
  await sleep(ms);
  const counts = await app.request({ op: 'command_counts', reset: true });
  return counts.relay_freq_data ?? 0;
}

/**
 * Waits until the host has taken every message the main page posted so far: one more, of a
 * name of its own, is counted after them.
 */
async function drained() {
  await app.request({ op: 'command_counts', reset: true });
  await app.eval('main', "window.__lumraHost.post('e2e-drain', {}); return true;");
  await h.waitFor('the posted messages taken', async () => (await app.request({ op: 'command_counts' }))['e2e-drain'] >= 1);
}

/** Waits until relays reach the host again. */
const relaysFlow = () =>
  h.waitFor('relays again', async () => ((await app.request({ op: 'command_counts' })).relay_freq_data ?? 0) > 0, { timeout: 10000 });

async function setMini(open) {
  const name = open ? 'create_mini_player' : 'close_mini_player';
  await app.eval('main', `await window.__lumraHost.invoke('${name}'); return true;`);
  await h.waitFor(`mini window ${open ? 'open' : 'closed'}`, async () => Boolean(await app.window('mini')) === open);
  if (open) {
    await app.waitForPage('mini');
    await h.waitFor('the mini page listening', async () => (await app.window('mini')).listening?.['radio-freq-data'] === 1);
  }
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
    assert.equal(await relaysOver(WINDOW_MS), 0);
    await setMini(true);
    assert.equal(await relaysOver(WINDOW_MS), 0);
  });

  it('delivers the payloads to the mini page in order while playing with the mini window shown', async () => {
    await setPlaying(app, true);
    // The mini page writes down what arrives; the test slips numbered marks in among the
    // page's own payloads, from the main page through the same channel.
    await app.eval(
      'mini',
      `window.__got = [];
       await window.__lumraHost.listen('radio-freq-data', (p) => window.__got.push(String(p)));
       return true;`,
    );
    const MARKS = 50;
    const started = Date.now();
    await app.eval(
      'main',
      `for (let i = 0; i < ${MARKS}; i++) {
         window.__lumraHost.post('relay_freq_data', { json: 'mark ' + i });
         await new Promise((r) => setTimeout(r, 20));
       }
       window.__lumraHost.post('relay_freq_data', { json: 'mark end' });
       return true;`,
    );
    const got = await h.waitFor('the last mark in the mini page', async () => {
      const list = await app.eval('mini', 'return window.__got');
      return list.includes('mark end') ? list : null;
    });
    const seconds = (Date.now() - started) / 1000;
    const marks = got.filter((p) => p.startsWith('mark ') && p !== 'mark end').map((p) => Number(p.slice(5)));
    assert.deepEqual(marks, Array.from({ length: MARKS }, (_, i) => i), 'every mark, once, in order');
    const spectra = got.filter((p) => !p.startsWith('mark '));
    assert.ok(spectra.length > 0, 'spectra arrive among the marks');
    for (const p of spectra) assert.match(p, /^\[\d{1,3}(,\d{1,3}){127}\]$/, 'a spectrum of 128 bands');
    const between = got.slice(got.indexOf('mark 0'), got.indexOf('mark end')).filter((p) => !p.startsWith('mark ')).length;
    assert.ok(between > 0, 'spectra between the first and the last mark');
    console.log(`relay: ${spectra.length} spectra in ${seconds.toFixed(1)} s (${(spectra.length / seconds).toFixed(1)} a second) reached the mini page`);
  });

  it('stops when playback ends and when the mini window goes, and starts again when it returns', async () => {
    await setPlaying(app, false);
    await drained();
    assert.equal(await relaysOver(WINDOW_MS), 0, 'stopped with a mini window');
    await setPlaying(app, true);
    await setMini(false);
    await drained();
    assert.equal(await relaysOver(WINDOW_MS), 0, 'playing without a mini window');
    await app.request({ op: 'command_counts', reset: true });
    await setMini(true);
    await relaysFlow();
  });

  it('goes only to the window that listens, counted afresh for each document', async () => {
    const listening = async (label) => (await app.window(label)).listening;
    assert.equal((await listening('main'))['radio-execute'], 1);
    assert.equal((await listening('main'))['radio-freq-data'], undefined);
    assert.equal((await listening('mini'))['radio-freq-data'], 1);

    // A reloaded page takes its listeners anew; the old document's are not kept beside them.
    await app.eval('mini', 'window.__oldDocument = true; setTimeout(() => location.reload(), 0); return true;');
    await h.waitFor(
      'the reloaded mini page listening',
      async () =>
        (await app.eval('mini', 'return window.__oldDocument !== true').catch(() => false)) &&
        (await listening('mini'))?.['radio-freq-data'] === 1,
    );
    await h.holdsFor('one listener', async () => (await listening('mini'))['radio-freq-data'] === 1, 500);
    await app.eval('mini', "window.__after = 0; await window.__lumraHost.listen('radio-freq-data', () => window.__after++); return true;");
    await h.waitFor('the reloaded mini window receiving', () => app.eval('mini', 'return window.__after > 0'), { timeout: 10000 });

    // A handle let go is forgotten by the host.
    await app.eval('main', "const off = await window.__lumraHost.listen('probe', () => {}); await off(); return true;");
    assert.equal((await listening('main')).probe, undefined);
  });
});
