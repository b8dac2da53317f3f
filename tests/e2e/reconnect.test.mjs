// "Reconnect automatically" in the real program: the local station's stream goes away for
// 8 seconds while the player plays. With the setting on, playback comes back by itself;
// off, the player stops and asks the station for nothing more. The back-off is shortened
// (the page's test timings) so that the outage spans several tries.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { clickIn, holdsFor, startDesktop, stopDesktop, waitFor } from './harness.mjs';
import { STREAM_MOUNT as MOUNT, station } from './station_kit.mjs';
import { playIcon, startApp as startPlayer } from './views_kit.mjs';

const OUTAGE_SECONDS = 8;
const DELAYS_MS = [500, 1000];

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
const switchState = (app) =>
  app.eval('main', `return document.querySelector('${SWITCH}')?.getAttribute('aria-checked') ?? null`);

describe('reconnect on request', () => {
  it('off (the default), a dropped stream stops the player and nothing asks for it again', async () => {
    await station.reset();
    const app = await startApp();
    try {
      await clickIn(desktop, app, 'main', '[data-testid="tab-settings"]');
      await waitFor('the settings', async () => (await switchState(app)) !== null, { timeout: 5000 });
      assert.equal(await switchState(app), 'false');
      await clickIn(desktop, app, 'main', '[data-testid="tab-home"]');

      await startPlaying(app);
      const droppedAt = Date.now();
      await station.fault(MOUNT, { kind: 'outage', seconds: OUTAGE_SECONDS });
      await waitFor('stopped', async () => (await playIcon(app)) === 'play', { timeout: 30000, interval: 200 });
      // Through the outage and past the tries the setting would have made after it (the case
      // below shows them).
      const until = droppedAt + OUTAGE_SECONDS * 1000 + 3 * Math.max(...DELAYS_MS);
      await holdsFor(
        'stopped, with no new request for the stream',
        async () => (await playIcon(app)) === 'play' && (await streamRequests(droppedAt)).length === 0,
        Math.max(0, until - Date.now()),
        { interval: 250 },
      );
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
      await clickIn(desktop, app, 'main', SWITCH);
      await waitFor('switched on', async () => (await switchState(app)) === 'true', { timeout: 5000 });
      assert.equal(await app.eval('main', "return localStorage.getItem('lumrafm_auto_reconnect')"), '1');
      await clickIn(desktop, app, 'main', '[data-testid="tab-home"]');

      await startPlaying(app);
      const droppedAt = Date.now();
      await station.fault(MOUNT, { kind: 'outage', seconds: OUTAGE_SECONDS });
      // The engine first plays out what it has buffered, then shows the drop.
      await waitFor('the busy mark', async () => (await playIcon(app)) === 'loader', { timeout: 45000, interval: 100 });
      // From then on it stays busy, never showing the stopped look, until it plays again.
      const seen = new Set();
      await waitFor(
        'playing again',
        async () => {
          const icon = await playIcon(app);
          seen.add(icon);
          return icon === 'pause';
        },
        { timeout: 90000, interval: 200 },
      );
      assert.deepEqual([...seen].filter((icon) => icon !== 'pause'), ['loader'], 'busy until it played again');
      const back = (Date.now() - droppedAt) / 1000;
      assert.ok(back >= OUTAGE_SECONDS, `not before the stream was back (${back} s)`);
      await waitFor('the station counts the listener again', async () => (await station.listeners()) === 1, {
        timeout: 15000,
        interval: 250,
      });

      const tries = await streamRequests(droppedAt);
      console.log(`reconnect: playing again ${back} s after a ${OUTAGE_SECONDS} s outage, after ${tries.length} requests for the stream`);
      assert.ok(tries.length >= 2, `tried during the outage and once more after it: ${JSON.stringify(tries)}`);
      const busters = tries.map((t) => t.query);
      assert.ok(busters.every((q) => /^\?ts=\d+$/.test(q)), JSON.stringify(busters));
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
