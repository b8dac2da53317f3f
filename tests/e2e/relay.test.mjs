// The spectrum relay runs only while the stream plays and a mini window is shown to receive
// it: counted as the command requests the host receives over five seconds in each state.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import * as h from './harness.mjs';

const WINDOW_MS = 5000;

let desktop;
let app;

const inPage = (label, body) => app.eval(label, `const t = window.__lumraTest; ${body}`);

async function relaysOver(ms) {
  await app.request({ op: 'command_counts', reset: true });
  await sleep(ms);
  const counts = await app.request({ op: 'command_counts', reset: true });
  return counts.relay_freq_data ?? 0;
}

async function setPlaying(playing) {
  await inPage('main', `if (t.player.getState().isPlaying !== ${playing}) t.player.getState().togglePlay(); return true;`);
  await h.waitFor(`isPlaying ${playing}`, () => inPage('main', `return t.player.getState().isPlaying === ${playing};`), {
    timeout: 30000,
  });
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
    assert.equal(await relaysOver(WINDOW_MS), 0);
    await setMini(true);
    assert.equal(await relaysOver(WINDOW_MS), 0);
  });

  it('sends about one payload per frame while playing with the mini window shown', async () => {
    await setPlaying(true);
    const n = await relaysOver(WINDOW_MS);
    const perSecond = n / (WINDOW_MS / 1000);
    assert.ok(perSecond > 20 && perSecond < 70, `${perSecond} payloads a second`);
  });

  it('stops when playback ends and when the mini window goes, and starts again when it returns', async () => {
    await setPlaying(false);
    await sleep(100);
    assert.equal(await relaysOver(WINDOW_MS), 0, 'stopped with a mini window');
    await setPlaying(true);
    await setMini(false);
    await sleep(100);
    assert.equal(await relaysOver(WINDOW_MS), 0, 'playing without a mini window');
    await setMini(true);
    assert.ok((await relaysOver(1000)) > 10, 'playing with the mini window again');
  });

  it('goes only to the window that listens, counted afresh for each document', async () => {
    const listening = async (label) => (await app.window(label)).listening;
    assert.equal((await listening('main'))['radio-execute'], 1);
    assert.equal((await listening('main'))['radio-freq-data'], undefined);
    assert.equal((await listening('mini'))['radio-freq-data'], 1);

    // A reloaded page takes its listeners anew; the old document's are not kept beside them.
    await app.eval('mini', 'setTimeout(() => location.reload(), 0); return true;');
    await h.waitFor('the reloaded mini page listening', async () => (await listening('mini'))?.['radio-freq-data'] === 1);
    await sleep(500);
    assert.equal((await listening('mini'))['radio-freq-data'], 1);
    assert.ok((await relaysOver(1000)) > 10, 'the reloaded mini window still receives');

    // A handle let go is forgotten by the host.
    await app.eval('main', "const off = await window.__lumraHost.listen('probe', () => {}); await off(); return true;");
    assert.equal((await listening('main')).probe, undefined);
  });
});
