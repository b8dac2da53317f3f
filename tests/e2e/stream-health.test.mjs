// The stream through a listener's day, in the real program against the local station, with what
// the listener hears judged at the sound server: hanging now-playing polls lock nobody out of
// the stream, a stream that stops sending (a stall, garbage after audio, a link that drops with
// both ends left open) shows the busy mark while it is silent and comes back by itself, a pause
// is no error, and each failure is said in one line.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import path from 'node:path';
import { clickIn, run, startDesktop, stopDesktop, waitFor } from './harness.mjs';
import { listen } from './sound_kit.mjs';
import { STREAM_MOUNT as MOUNT, service, station } from './station_kit.mjs';
import { playIcon, startApp } from './views_kit.mjs';

const NOW_PLAYING = '/api/nowplaying/lumra-fm';
const PLAYER = 'window.__lumraTest.player.getState()';
// How long the link stays away in the drop case; the length a laptop's resume or a router's
// restart leaves a connection dead with both ends still open.
const LINK_DROP_MS = Number(process.env.LUMRA_E2E_LINK_DROP_MS ?? 5 * 60 * 1000);

let desktop;
let sound;

before(async () => {
  desktop = await startDesktop();
  sound = listen(desktop);
});

after(async () => {
  await sound?.stop();
  if (desktop) await stopDesktop(desktop);
});

/** The player's main page with the back-off shortened. */
async function player(timings = {}) {
  const app = await startApp(desktop);
  await app.eval(
    'main',
    `Object.assign(window.__lumraTest.timings, ${JSON.stringify({ reconnectDelaysMs: [1000, 2000, 4000], ...timings })});
     return true;`,
  );
  return app;
}

const heard = (ms = 1500) => sound.heard(ms);

/** With LUMRA_E2E_SHOTS naming a folder, a picture of the screen there, to look at by eye. */
const shot = (name) =>
  process.env.LUMRA_E2E_SHOTS
    ? new Promise((resolve) =>
        execFile('import', ['-window', 'root', path.join(process.env.LUMRA_E2E_SHOTS, `${name}.png`)], { env: desktop.env }, resolve),
      )
    : Promise.resolve();

async function startPlaying(app) {
  await clickIn(desktop, app, 'main', '[data-testid="play"]');
  await waitFor('playing', async () => (await playIcon(app)) === 'pause', {
    timeout: 30000,
    interval: 200,
  });
  await waitFor('the stream heard', () => heard(), {
    timeout: 30000,
    interval: 200,
  });
}

async function streamRequests(since) {
  return (await station.requests(MOUNT)).filter((r) => Date.parse(r.at) >= since && r.method === 'GET');
}

const text = (app, testId) => app.eval('main', `return document.querySelector('[data-testid="${testId}"]')?.textContent ?? null`);

/**
 * Samples the play button until `done` holds, then judges each sample against the sound: every
 * one taken inside a silence that had lasted `graceMs` (and went on a little after it, so that
 * the sound server's own latency cannot count a start as silent) must show the busy mark.
 */
async function silenceShowsBusy(app, done, { timeout, graceMs = 3000 }) {
  const deadline = Date.now() + timeout;
  const samples = [];
  for (;;) {
    const icon = await playIcon(app);
    samples.push({ at: Date.now(), icon });
    if (await done(icon)) break;
    if (Date.now() > deadline) throw new Error(`timed out; icons seen ${[...new Set(samples.map((x) => x.icon))]}`);
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const silent = samples.filter((x) => sound.silentBetween(x.at - graceMs, x.at + 500));
  return {
    samples: samples.length,
    silentSamples: silent.length,
    wrong: silent.filter((x) => x.icon !== 'loader').map((x) => x.icon),
  };
}

describe('hanging now-playing polls', () => {
  it('lock nobody out: a press of play is heard while every poll hangs, and the card says the song may be stale', async () => {
    await station.reset();
    const config = await service.json('/desktop/config.json');
    await service.config({
      ...config,
      app: { ...config.app, nowPlayingInterval: 5000 },
    });
    const app = await player();
    try {
      await waitFor(
        'a first song',
        async () => (await text(app, 'np-title')) !== null && (await app.eval('main', `return ${PLAYER}.nowPlaying !== null`)),
      );
      await waitFor('the 5 s interval in force', () =>
        app.eval('main', 'return window.__lumraTest.config.getState().app?.nowPlayingInterval === 5000'),
      );
      const hungAt = Date.now();
      await station.fault(NOW_PLAYING, { kind: 'hang' });
      // The history view's refresh and the poll's timer, many times over: more than the six
      // connections the engine opens to one server, had each one stayed open.
      await app.eval('main', `for (let i = 0; i < 10; i++) void ${PLAYER}.fetchNowPlaying(); return true;`);
      const polls = async () => (await station.requests(NOW_PLAYING)).filter((r) => Date.parse(r.at) >= hungAt);
      await waitFor('the station holds a poll', async () => (await polls()).length >= 1);
      assert.equal((await polls()).length, 1, 'one poll at a time');
      await waitFor('three hung polls given up', async () => (await polls()).length >= 3, {
        timeout: 30000,
        interval: 500,
      });
      await waitFor('the card says the song may be out of date', async () => (await text(app, 'np-stale')) !== null, {
        timeout: 15000,
      });
      assert.equal(await text(app, 'np-stale'), 'Song information may be out of date.');

      await startPlaying(app);
      assert.ok((await streamRequests(hungAt)).length >= 1);

      await station.fault(NOW_PLAYING, null);
      await shot('stale-main');
      await waitFor('a good answer clears the line', async () => (await text(app, 'np-stale')) === null, {
        timeout: 15000,
      });
    } finally {
      await app.kill();
      await service.config(null);
      await station.reset();
    }
  });
});

describe('an endless now-playing answer', () => {
  it('is read no further than its cap: the poll ends long before its time limit and the last song stays', async () => {
    await station.reset();
    // A time limit far beyond the test: only the cap can end the read.
    const app = await player({ nowPlayingTimeoutMs: 600_000 });
    try {
      await waitFor('a first song', () => app.eval('main', `return ${PLAYER}.nowPlaying !== null`));
      const before = await app.eval('main', `return ${PLAYER}.nowPlaying.title`);
      await station.fault(NOW_PLAYING, { kind: 'endless' });
      await app.eval(
        'main',
        `window.__endless = null;
         ${PLAYER}.fetchNowPlaying().then(() => (window.__endless = ${PLAYER}.nowPlaying.title));
         return true;`,
      );
      const after = await waitFor('the poll to end', () => app.eval('main', 'return window.__endless'), {
        timeout: 30000,
        interval: 250,
      });
      assert.equal(after, before);
    } finally {
      await app.kill();
      await station.reset();
    }
  });
});

describe('a stream that stops sending', () => {
  const CASES = [
    // Longer than the player waits on a dead connection: it reconnects before the stall ends.
    {
      name: 'a 60 s stall',
      fault: { kind: 'stall', after: 5, seconds: 60, times: 1 },
    },
    {
      name: 'garbage after audio',
      fault: { kind: 'garbage-after', seconds: 5, times: 1 },
    },
  ];
  for (const c of CASES) {
    it(`${c.name}: busy while silent, then reconnected by itself and heard again`, async () => {
      await station.reset();
      const app = await player();
      try {
        await station.fault(MOUNT, c.fault);
        const pressedAt = Date.now();
        await startPlaying(app);
        await waitFor('the silence', () => sound.silent(1000), {
          timeout: 30000,
          interval: 200,
        });
        const silentAt = Date.now();
        // A new connection, then sound, before the stall would have ended by itself.
        const summary = await silenceShowsBusy(
          app,
          async (icon) => icon === 'pause' && heard(2000) && (await streamRequests(pressedAt)).length >= 2,
          { timeout: 45000 },
        );
        const backAfter = (Date.now() - silentAt) / 1000;
        console.log(
          `[stream-health] ${c.name}: silent samples ${summary.silentSamples}, heard again ${backAfter} s after the silence began`,
        );
        assert.ok(summary.silentSamples >= 2, JSON.stringify(summary));
        assert.deepEqual(summary.wrong, [], 'the busy mark throughout the silence');
        assert.equal(await app.eval('main', `return ${PLAYER}.error`), null);
      } finally {
        await app.kill();
        await station.reset();
      }
    });
  }

  it(
    'a five-minute link drop with both ends left open: busy and reconnecting while it lasts, heard again after',
    { timeout: LINK_DROP_MS + 180_000 },
    async () => {
      await station.reset();
      const app = await player();
      const nft = (...args) => run('nft', args);
      try {
        await startPlaying(app);
        // Every packet to and from the station's port is lost; no connection is refused or reset.
        await nft('add', 'table', 'inet', 'lumra_drop');
        await nft('add', 'chain', 'inet', 'lumra_drop', 'out', '{ type filter hook output priority 0 ; }');
        await nft('add', 'rule', 'inet', 'lumra_drop', 'out', 'tcp', 'dport', '8780', 'drop');
        await nft('add', 'rule', 'inet', 'lumra_drop', 'out', 'tcp', 'sport', '8780', 'drop');
        const droppedAt = Date.now();
        const lines = new Set();
        const summary = await silenceShowsBusy(
          app,
          async () => {
            const line = await text(app, 'bar-notice');
            if (line) lines.add(line.replace(/\d+\s+s/, 'N s'));
            return Date.now() - droppedAt >= LINK_DROP_MS;
          },
          { timeout: LINK_DROP_MS + 30000 },
        );
        assert.ok(summary.silentSamples > 10, JSON.stringify(summary));
        assert.deepEqual(summary.wrong, [], 'the busy mark throughout the silence');
        assert.ok(
          [...lines].some((l) => /^Stream lost\. Reconnecting/.test(l)),
          `the bar says it reconnects: ${JSON.stringify([...lines])}`,
        );
        await nft('delete', 'table', 'inet', 'lumra_drop');
        const backAt = Date.now();
        await waitFor('heard again', async () => (await playIcon(app)) === 'pause' && heard(2000), {
          timeout: 90000,
          interval: 250,
        });
        console.log(`[stream-health] link drop: heard again ${(Date.now() - backAt) / 1000} s after the link came back`);
        assert.equal(await text(app, 'bar-notice'), null);
      } finally {
        await nft('delete', 'table', 'inet', 'lumra_drop').catch(() => undefined);
        await app.kill();
        await station.reset();
      }
    },
  );
});

describe('a stop the listener asked for', () => {
  const STOPS = /** @type {[string, (app: any) => Promise<unknown>][]} */ ([
    ['the play button', (app) => clickIn(desktop, app, 'main', '[data-testid="play"]')],
    [
      'the media controls',
      (app) =>
        run('playerctl', ['--player=lumrafm', 'pause'], {
          env: desktop.env,
        }).then(() => app),
    ],
    ['the sleep timer', (app) => app.eval('main', `${PLAYER}.setSleepTimer(0); return true;`)],
  ]);
  for (const [name, stop] of STOPS) {
    it(`by ${name} records no error and says nothing`, async () => {
      await station.reset();
      const app = await player();
      try {
        // A connection an earlier case left dead may still count at the station for a while.
        const before = await station.listeners();
        await startPlaying(app);
        await stop(app);
        await waitFor('stopped', async () => (await playIcon(app)) === 'play', {
          timeout: 15000,
          interval: 200,
        });
        await waitFor('silence', () => sound.silent(1000), {
          timeout: 15000,
          interval: 200,
        });
        // The emptied source's failure arrives after the stop: give it the time to.
        await waitFor('the stream closed', async () => (await station.listeners()) <= before, {
          timeout: 15000,
          interval: 250,
        });
        assert.equal(await app.eval('main', `return ${PLAYER}.error`), null);
        assert.equal(await text(app, 'bar-notice'), null);
        assert.equal(await text(app, 'np-notice'), null);
      } finally {
        await app.kill();
        await station.reset();
      }
    });
  }
});

describe('the message lines', () => {
  it('reconnect on (the default): the line counts down to the next try, and goes when it plays', async () => {
    await station.reset();
    const app = await player({ reconnectDelaysMs: [6000] });
    try {
      assert.equal(await app.eval('main', `return ${PLAYER}.autoReconnect`), true);
      await startPlaying(app);
      await station.fault(MOUNT, { kind: 'outage', seconds: 600 });
      await waitFor(
        'a countdown',
        async () => /^Stream connection lost\. Reconnecting in\u00a0[1-6]\u00a0s…$/.test((await text(app, 'np-notice')) ?? ''),
        { timeout: 45000, interval: 200 },
      );
      assert.match(await text(app, 'bar-notice'), /^Stream lost\. Reconnecting in\u00a0[1-6]\u00a0s…$/);
      await shot('notice-reconnecting-main');
      await app.request({ op: 'open_mini_task' });
      await app.waitForPage('mini');
      await waitFor('the mini card says so', () =>
        app.eval('mini', "return document.querySelector('[data-testid=\"mini-live-word\"]')?.textContent === 'Reconnecting'"),
      );
      await shot('notice-reconnecting');
      await app.eval('mini', "window.__lumraHost.invoke('close_mini_player'); return true;");
      await station.fault(MOUNT, null);
      await waitFor('heard again', async () => (await playIcon(app)) === 'pause' && heard(1500), {
        timeout: 60000,
        interval: 250,
      });
      assert.equal(await text(app, 'bar-notice'), null);
      assert.equal(await text(app, 'np-notice'), null);
    } finally {
      await app.kill();
      await station.reset();
    }
  });
  it('reconnect off: a drop says the stream was lost, in the bar, the card and the mini card', async () => {
    await station.reset();
    const app = await player();
    try {
      await app.eval('main', `${PLAYER}.setAutoReconnect(false); return true;`);
      await startPlaying(app);
      await station.fault(MOUNT, { kind: 'outage', seconds: 600 });
      await waitFor('the bar says so', async () => (await text(app, 'bar-notice')) === 'Stream lost. Press play to try again.', {
        timeout: 45000,
        interval: 250,
      });
      assert.equal(await text(app, 'np-notice'), 'Stream connection lost. Press play to try again.');
      assert.equal(await playIcon(app), 'play');
      await shot('notice-lost-main');
      await app.request({ op: 'open_mini_task' });
      await app.waitForPage('mini');
      await waitFor('the mini card says so', () =>
        app.eval('mini', "return document.querySelector('[data-testid=\"mini-live-word\"]')?.textContent === 'Stream lost'"),
      );
      await shot('notice-lost');
      await app.eval('mini', "window.__lumraHost.invoke('close_mini_player'); return true;");
      // A press of play that cannot reach the stream says that.
      await clickIn(desktop, app, 'main', '[data-testid="play"]');
      await waitFor(
        'the bar says it could not be reached',
        async () =>
          (await text(app, 'bar-notice')) === 'Stream unreachable. Press play to try again.' &&
          /^Could not reach the stream\./.test((await text(app, 'np-notice')) ?? ''),
        { timeout: 45000, interval: 250 },
      );
      await station.fault(MOUNT, null);
      await startPlaying(app);
      assert.equal(await text(app, 'bar-notice'), null);
    } finally {
      await app.kill();
      await station.reset();
    }
    // The listener's "off" is kept for the next start.
    const again = await player();
    try {
      assert.equal(await again.eval('main', `return ${PLAYER}.autoReconnect`), false);
    } finally {
      await again.kill();
    }
  });
});
