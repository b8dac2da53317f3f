// "Reconnect automatically" in the real program: the local station's stream goes away while
// the player plays, and comes back once the player has shown what it does meanwhile. With the
// setting on, playback comes back by itself; off, the player stops and asks the station for
// nothing more. The setting is on unless the listener switched it off, and an "off" is kept
// for the next start. The back-off is shortened (the page's test timings) so the tries come soon.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { clickIn, holdsFor, startDesktop, stopDesktop, waitFor } from './harness.mjs';
import { STREAM_MOUNT as MOUNT, station } from './station_kit.mjs';
import { playIcon, startApp as startPlayer } from './views_kit.mjs';

// Longer than any run of this file: the test ends the outage itself.
const OUTAGE = { kind: 'outage', seconds: 600 };
const DELAYS_MS = [500, 1000];
// Long enough for several of those tries.
const TRIES_SPAN_MS = 3 * Math.max(...DELAYS_MS);

let desktop;

before(async () => {
  desktop = await startDesktop();
});

after(async () => {
  if (desktop) await stopDesktop(desktop);
});

/** The stream requests the station has seen since `since` (ms since 1970), oldest first. */
async function streamRequests(since) {
  const requests = await station.requests(MOUNT);
  return requests.filter((r) => Date.parse(r.at) >= since && r.method === 'GET');
}

async function startPlaying(app) {
  await clickIn(desktop, app, 'main', '[data-testid="play"]');
  await waitFor('playing', async () => (await playIcon(app)) === 'pause', { timeout: 30000, interval: 200 });
  await waitFor('the station counts the listener', async () => (await station.listeners()) === 1, { timeout: 15000, interval: 250 });
}

async function startApp() {
  const app = await startPlayer(desktop);
  await app.eval('main', `window.__lumraTest.timings.reconnectDelaysMs = ${JSON.stringify(DELAYS_MS)}; return true;`);
  return app;
}

const SWITCH = '[role="switch"][aria-label="Reconnect automatically"]';
const switchState = (app) => app.eval('main', `return document.querySelector('${SWITCH}')?.getAttribute('aria-checked') ?? null`);

describe('reconnect on request', () => {
  it('on by default; switched off, a dropped stream stops the player and nothing asks for it again', async () => {
    await station.reset();
    const app = await startApp();
    try {
      await clickIn(desktop, app, 'main', '[data-testid="tab-settings"]');
      await waitFor('the settings', async () => (await switchState(app)) !== null, { timeout: 5000 });
      assert.equal(await switchState(app), 'true');
      await clickIn(desktop, app, 'main', SWITCH);
      await waitFor('switched off', async () => (await switchState(app)) === 'false', { timeout: 5000 });
      assert.equal(await app.eval('main', "return localStorage.getItem('lumrafm_auto_reconnect')"), '0');
      await clickIn(desktop, app, 'main', '[data-testid="tab-home"]');

      await startPlaying(app);
      const droppedAt = Date.now();
      await station.fault(MOUNT, OUTAGE);
      await waitFor('stopped', async () => (await playIcon(app)) === 'play', { timeout: 30000, interval: 200 });
      // Neither while the stream is away nor once it is back, for as long as the setting
      // would have taken for several tries (the case below shows them).
      const quiet = async () => (await playIcon(app)) === 'play' && (await streamRequests(droppedAt)).length === 0;
      await holdsFor('stopped, with no new request for the stream, during the outage', quiet, TRIES_SPAN_MS, { interval: 250 });
      await station.fault(MOUNT, null);
      await holdsFor('stopped, with no new request for the stream, after the outage', quiet, TRIES_SPAN_MS, { interval: 250 });
      assert.equal(await station.listeners(), 0);
    } finally {
      await app.kill();
      await station.reset();
    }
  });

  it('on, the player stays busy through the outage and plays again by itself when the stream is back', async () => {
    await station.reset();
    const app = await startApp();
    try {
      await clickIn(desktop, app, 'main', '[data-testid="tab-settings"]');
      await waitFor('the settings', async () => (await switchState(app)) !== null, { timeout: 5000 });
      // The case before switched it off: the listener's choice was kept across the restart.
      assert.equal(await switchState(app), 'false');
      await clickIn(desktop, app, 'main', SWITCH);
      await waitFor('switched on', async () => (await switchState(app)) === 'true', { timeout: 5000 });
      assert.equal(await app.eval('main', "return localStorage.getItem('lumrafm_auto_reconnect')"), '1');
      await clickIn(desktop, app, 'main', '[data-testid="tab-home"]');

      await startPlaying(app);
      const droppedAt = Date.now();
      await station.fault(MOUNT, OUTAGE);
      // The engine first plays out what it has buffered, then shows the drop.
      await waitFor('the busy mark', async () => (await playIcon(app)) === 'loader', { timeout: 45000, interval: 100 });
      const busyAfter = (Date.now() - droppedAt) / 1000;
      // From then on it stays busy, never showing the stopped look, trying while the stream
      // is away and once more when it is back, until it plays again.
      const seen = new Set();
      const icon = async () => {
        const now = await playIcon(app);
        seen.add(now);
        return now;
      };
      await waitFor('two tries during the outage', async () => (await icon()) && (await streamRequests(droppedAt)).length >= 2, {
        timeout: 30000,
        interval: 200,
      });
      assert.deepEqual([...seen], ['loader'], 'busy while the stream is away');
      const backAt = Date.now();
      await station.fault(MOUNT, null);
      await waitFor('playing again', async () => (await icon()) === 'pause', { timeout: 30000, interval: 200 });
      assert.deepEqual(
        [...seen].filter((i) => i !== 'pause'),
        ['loader'],
        'busy until it played again',
      );
      await waitFor('the station counts the listener again', async () => (await station.listeners()) === 1, {
        timeout: 15000,
        interval: 250,
      });

      const tries = await streamRequests(droppedAt);
      console.log(
        `reconnect: busy ${busyAfter} s after the drop, playing again ${(Date.now() - backAt) / 1000} s after the stream was back, ${tries.length} requests`,
      );
      assert.ok(tries.filter((t) => Date.parse(t.at) >= backAt).length >= 1, `tried once more after the outage: ${JSON.stringify(tries)}`);
      const busters = tries.map((t) => t.query);
      assert.ok(
        busters.every((q) => /^\?ts=\d+$/.test(q)),
        JSON.stringify(busters),
      );
      // The engine may repeat a request of its own with the same address; the player's own
      // tries each carry a new one.
      assert.ok(new Set(busters).size >= 2, `fresh cache busters: ${JSON.stringify(busters)}`);

      // A pause ends it as always; the stream closes. (The home view's button: a click where the
      // pointer already rests sends no motion for xdotool to wait for.)
      await clickIn(desktop, app, 'main', '[data-testid="play-live"]');
      await waitFor('paused', async () => (await playIcon(app)) === 'play', { timeout: 15000, interval: 200 });
      await waitFor('the stream closed', async () => (await station.listeners()) === 0, { timeout: 15000, interval: 250 });
    } finally {
      await app.kill();
      await station.reset();
    }
  });
});
