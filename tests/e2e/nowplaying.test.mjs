// The now-playing poll of the real program against the local station: the interval that the
// remote configuration names, and an answer that arrives after a later one.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import * as h from './harness.mjs';
import { service, station } from './station_kit.mjs';

const NOW_PLAYING_PATH = '/api/nowplaying/lumra-fm';
const CONFIG_PATH = '/desktop/config.json';

let desktop;

before(async () => {
  desktop = await h.startDesktop();
});

after(async () => {
  if (desktop) await h.stopDesktop(desktop);
});

// The service's own record with another now-playing interval.
async function serveInterval(interval) {
  await service.reset();
  const record = await service.json(CONFIG_PATH);
  record.app.nowPlayingInterval = interval;
  await service.config(record);
}

async function withApp(body) {
  const app = await h.launch(desktop);
  try {
    await app.waitForPage('main');
    await body(app);
  } finally {
    await app.kill();
    await station.reset();
    await service.reset();
  }
}

describe('the now-playing poll', { timeout: 300000 }, () => {
  // The poll starts with the page, before the configuration arrives; the last gap is measured
  // once the configuration has had its say. A refused value keeps the default's 15 s.
  for (const [remote, expected, polls] of /** @type {[number | string, number, number][]} */ ([
    [7000, 7000, 3],
    ['abc', 15000, 2],
    [0, 15000, 2],
    [-1, 15000, 2],
  ])) {
    it(`a remote interval of ${JSON.stringify(remote)} polls every ${expected / 1000} s`, async () => {
      await station.reset();
      await serveInterval(remote);
      const asked = (await service.requests(CONFIG_PATH)).length;
      await withApp(async () => {
        await h.waitFor('the configuration asked for', async () => (await service.requests(CONFIG_PATH)).length > asked);
        const seen = await h.waitFor(
          `${polls} polls`,
          async () => {
            const requests = await station.requests(NOW_PLAYING_PATH);
            return requests.length >= polls ? requests : null;
          },
          { timeout: expected * polls + 20000, interval: 250 },
        );
        const gap = Date.parse(seen[polls - 1].at) - Date.parse(seen[polls - 2].at);
        assert.ok(gap >= expected - 500 && gap < expected + 4000, `${gap} ms between the last two polls`);
      });
    });
  }

  it('a slow answer is given up at the time limit, no second poll goes out meanwhile, and the next poll shows the newer song', async () => {
    await station.reset();
    await service.reset();
    await withApp(async (app) => {
      await app.eval(
        'main',
        `window.__titles = [];
         window.__lumraTest.player.subscribe((s, p) => {
           if (s.nowPlaying !== p.nowPlaying) window.__titles.push(s.nowPlaying ? s.nowPlaying.title : null);
         });
         return true;`,
      );
      // A poll whose answer, made when it is asked for, comes 10 s later: past the poll's limit.
      await station.fault(NOW_PLAYING_PATH, { kind: 'delay', seconds: 10, times: 1 });
      const asked = (await station.requests(NOW_PLAYING_PATH)).length;
      await app.eval(
        'main',
        `const started = performance.now();
         window.__slow = window.__lumraTest.player.getState().fetchNowPlaying().then(() => performance.now() - started);
         return true;`,
      );
      await h.waitFor('the slow poll asked', async () => (await station.requests(NOW_PLAYING_PATH)).length > asked);
      await station.advanceSong();
      const newer = (await station.json(NOW_PLAYING_PATH)).now_playing.song.title;
      // A refresh while the slow poll is on its way joins it instead of asking again.
      await app.eval('main', 'window.__joined = window.__lumraTest.player.getState().fetchNowPlaying(); return true;');
      // The page's own requests only (the test's reads of the document have no origin).
      const fromPage = (await station.requests(NOW_PLAYING_PATH)).slice(asked).filter((r) => r.origin);
      assert.equal(fromPage.length, 1, `one poll at a time: ${JSON.stringify(fromPage)}`);
      const shownBefore = await app.eval('main', 'return window.__titles.length');
      const took = await app.eval('main', 'const ms = await window.__slow; await window.__joined; return ms;');
      assert.ok(took >= 4000 && took < 9000, `given up after ${took} ms, before the answer came`);
      assert.equal(await app.eval('main', 'return window.__titles.length'), shownBefore, 'the slow answer was not shown');
      const titles = await app.eval('main', 'await window.__lumraTest.player.getState().fetchNowPlaying(); return window.__titles;');
      assert.equal(titles.at(-1), newer);
    });
  });
});
