// The "Schedule" and "History" tabs against the local station: the embedded pages, their
// colour scheme, "Open in Browser" reaching the desktop's default handler, and the history
// list following the station's history (or its public page while there is none).
import assert from 'node:assert/strict';
import { after, afterEach, before, describe, it } from 'node:test';

import * as h from './harness.mjs';
import { station } from './station_kit.mjs';
import { installRecordingBrowser, screenBrightness, showTab } from './views_kit.mjs';

const NOW = '/api/nowplaying/lumra-fm';
const SCHEDULE_PAGE = `${h.stationBase}/public/lumra-fm/schedule/embed`;
const HISTORY_PAGE = `${h.stationBase}/public/lumra-fm/history`;

const FRAME = `const f = document.querySelector('iframe');
  return f ? { src: f.src, title: f.title } : null;`;

const ROWS = `return [...document.querySelectorAll('[data-testid="history-row"]')].map((r) => [
  r.firstElementChild.textContent,
  r.querySelector('[data-testid="history-title"]').textContent,
  r.querySelector('[data-testid="history-artist"]').textContent,
]);`;

let desktop;
let app;
let opened;

describe('schedule and history views', { timeout: 300000 }, () => {
  before(async () => {
    desktop = await h.startDesktop();
    opened = installRecordingBrowser(desktop);
    // Until the test clears it, the station's now-playing API fails, so the history stays empty.
    await station.fault(NOW, { kind: 'status', status: 503 });
    app = await h.launch(desktop);
    await app.waitForPage('main');
  });
  after(async () => {
    if (desktop) await h.stopDesktop(desktop);
  });
  afterEach(() => station.fault(NOW, null));

  it('shows the public history page while the history is empty, and the list once it fills', async () => {
    await showTab(app, 'history');
    const frame = await h.waitFor('the history frame', () => app.eval('main', FRAME));
    assert.equal(frame.src, HISTORY_PAGE);
    assert.equal(frame.title, 'Play History');
    await h.waitFor('the station to serve the history page', async () => (await station.requests('/public/lumra-fm/history')).length > 0);
    await station.fault(NOW, null);
    const asked = (await station.requests(NOW)).length;
    await h.clickIn(desktop, app, 'main', '[data-testid="refresh-history"]');
    // Sooner than the 15 s poll could, so the answer is Refresh's own.
    await h.waitFor('Refresh to ask the station', async () => (await station.requests(NOW)).length > asked, { timeout: 3000 });
    await h.waitFor('the list', async () => (await app.eval('main', ROWS)).length > 0, { timeout: 3000 });
    assert.equal(await app.eval('main', FRAME), null);
  });

  it('lists the station history numbered from 1, refreshed at each visit', async () => {
    await showTab(app, 'schedule');
    const before = (await station.requests(NOW)).length;
    await showTab(app, 'history');
    await h.waitFor('a now-playing request on opening', async () => (await station.requests(NOW)).length > before);
    // The station moves on every 30 s; compare once both sides agree on the newest entry.
    await h.waitFor('the rows to match the station', async () => {
      const history = (await station.json(NOW)).song_history.slice(0, 20);
      const expected = history.map((e, i) => [String(i + 1), e.song.title, e.song.artist]);
      const rows = await app.eval('main', ROWS);
      if (rows[0]?.[1] !== expected[0][1]) {
        await h.clickIn(desktop, app, 'main', '[data-testid="refresh-history"]');
        return false;
      }
      assert.deepEqual(rows, expected);
      return true;
    });
  });

  it("shows the schedule page in the player's theme: dark in the dark theme, light in the light one, at each switch", async () => {
    // The station's page follows prefers-color-scheme, which the engine takes from the host.
    await app.eval('main', 'window.__lumraTest.ui.getState().setTheme("dark"); return true;');
    await showTab(app, 'schedule');
    const frame = await h.waitFor('the schedule frame', () => app.eval('main', FRAME));
    assert.deepEqual([frame.src, frame.title], [SCHEDULE_PAGE, 'Program Schedule']);
    await h.waitFor(
      'the station to serve the schedule page',
      async () => (await station.requests('/public/lumra-fm/schedule/embed')).length > 0,
    );
    const drawn = (theme, dark) =>
      h.waitFor(`the schedule page drawn ${dark ? 'dark' : 'light'} in the ${theme} theme`, async () => {
        const brightness = await screenBrightness(desktop, app, 'iframe');
        return dark ? brightness < 0.25 : brightness > 0.75;
      });
    await drawn('dark', true);
    for (const [theme, dark] of [
      ['light', false],
      ['dark', true],
      ['light', false],
    ]) {
      await app.eval('main', 'window.__lumraTest.ui.getState().toggleTheme(); return true;');
      await drawn(theme, dark);
    }
  });

  it('"Open in Browser" hands the website\'s schedule section to the default handler', async () => {
    await showTab(app, 'schedule');
    await h.waitFor('the schedule view', () => app.eval('main', 'return !!document.querySelector("[data-testid=open-schedule]")'));
    await h.clickIn(desktop, app, 'main', '[data-testid="open-schedule"]');
    await h.waitFor('the address handed over', () => opened().includes(`${h.serviceBase}/#schedule`));
    assert.equal(await app.eval('main', 'return location.href'), 'lumra://localhost/index.html');
  });
});
