// A reconnect waiting out a long back-off tries at once when the network is back or the machine
// woke: the real program against a stand-in NetworkManager (which GIO's network monitor reads)
// and a stand-in logind, both on a private system bus, with the local station's stream cut.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { clickIn, holdsFor, startDesktop, stopDesktop, waitFor } from './harness.mjs';
import { startDesktopService, startSystemBus } from './desktop_kit.mjs';
import { STREAM_MOUNT as MOUNT, station } from './station_kit.mjs';
import { playIcon, setPlaying, startApp } from './views_kit.mjs';

const OUTAGE = { kind: 'outage', seconds: 600 };
// Far longer than any wait below: only the sign can end it in time.
const DELAYS_MS = [300000];
const SWITCH = '[role="switch"][aria-label="Reconnect automatically"]';

let desktop;
let networkManager;
let logind;
let app;

before(async () => {
  desktop = await startDesktop();
  const systemBus = await startSystemBus(desktop);
  // Both are on the bus before the player starts, as on a desktop: GIO chooses its network
  // monitor once, the first time it is asked.
  networkManager = await startDesktopService(desktop, 'network-manager', { systemBus });
  logind = await startDesktopService(desktop, 'logind', { systemBus });
  app = await startApp(desktop, { env: { DBUS_SYSTEM_BUS_ADDRESS: systemBus } });
  await app.eval('main', `window.__lumraTest.timings.reconnectDelaysMs = ${JSON.stringify(DELAYS_MS)}; return true;`);
  await clickIn(desktop, app, 'main', '[data-testid="tab-settings"]');
  const switchState = () => app.eval('main', `return document.querySelector('${SWITCH}')?.getAttribute('aria-checked') ?? null`);
  await waitFor('the settings', async () => (await switchState()) !== null, { timeout: 5000 });
  if ((await switchState()) !== 'true') await clickIn(desktop, app, 'main', SWITCH);
  await waitFor('reconnect on', async () => (await switchState()) === 'true', { timeout: 5000 });
  await clickIn(desktop, app, 'main', '[data-testid="tab-home"]');
});

after(async () => {
  if (desktop) await stopDesktop(desktop);
});

async function streamRequests(since) {
  return (await station.requests(MOUNT)).filter((r) => Date.parse(r.at) >= since && r.method === 'GET');
}

const SIGNS = [
  {
    name: 'the network monitor says the network is reachable again',
    away: () => networkManager.say('connectivity 1'),
    back: () => networkManager.say('connectivity 4'),
  },
  {
    name: 'logind says the machine has woken',
    away: () => logind.say('sleep true'),
    back: () => logind.say('sleep false'),
  },
];

describe('a waiting reconnect tries at once', () => {
  for (const sign of SIGNS) {
    it(`when ${sign.name}`, async () => {
      // Whatever a case before left.
      await setPlaying(app, false);
      await station.reset();
      await clickIn(desktop, app, 'main', '[data-testid="play"]');
      await waitFor('playing', async () => (await playIcon(app)) === 'pause', { timeout: 30000, interval: 200 });
      await waitFor('the station counts the listener', async () => (await station.listeners()) === 1, { timeout: 15000, interval: 250 });

      const droppedAt = Date.now();
      await station.fault(MOUNT, OUTAGE);
      await sign.away();
      await waitFor('the busy mark of the tries', async () => (await playIcon(app)) === 'loader', { timeout: 45000, interval: 100 });
      await station.fault(MOUNT, null);
      // The stream is back, but the reconnect waits out its back-off: nothing asks for it.
      const waiting = async () => (await playIcon(app)) === 'loader' && (await streamRequests(droppedAt)).length === 0;
      await holdsFor('waiting, with no request for the stream', waiting, 3000, { interval: 250 });

      const signAt = Date.now();
      await sign.back();
      await waitFor('playing again', async () => (await playIcon(app)) === 'pause', { timeout: 30000, interval: 200 });
      await waitFor('the station counts the listener again', async () => (await station.listeners()) === 1, {
        timeout: 15000,
        interval: 250,
      });
      const tries = await streamRequests(droppedAt);
      assert.ok(tries.length >= 1 && tries.every((t) => Date.parse(t.at) >= signAt - 1000), JSON.stringify(tries));
      console.log(`${sign.name}: playing again ${(Date.now() - signAt) / 1000} s after the sign`);

      await clickIn(desktop, app, 'main', '[data-testid="play-live"]');
      await waitFor('paused', async () => (await playIcon(app)) === 'play', { timeout: 15000, interval: 200 });
      await waitFor('the stream closed', async () => (await station.listeners()) === 0, { timeout: 15000, interval: 250 });
    });
  }

  it('a stopped player stays stopped at either sign', async () => {
    await setPlaying(app, false);
    await station.reset();
    assert.equal(await playIcon(app), 'play');
    const since = Date.now();
    for (const sign of SIGNS) {
      await sign.away();
      await sign.back();
    }
    await holdsFor(
      'stopped, with no request for the stream',
      async () => (await playIcon(app)) === 'play' && (await streamRequests(since)).length === 0,
      3000,
      { interval: 250 },
    );
  });
});
