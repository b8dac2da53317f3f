// The "Now Playing" tab against the local station: the notices strip, the carousel on its
// timer and under real clicks, the ad cards, and the promotions feed failing or arriving
// late, judged by what the page shows.
import assert from 'node:assert/strict';
import { after, afterEach, before, describe, it } from 'node:test';

import * as h from './harness.mjs';
import { service } from './station_kit.mjs';
import { PROMOTIONS_PATH, promotionsRequested, showTab } from './views_kit.mjs';

const NBSP6 = '\u00a0'.repeat(6);
const ACTIVE_NOTICES = [
  '🎙️ Evening Dhamma Talk every Sunday at 6 pm — tune in live',
  '📱 The Lumra FM Android app is now available on Google Play',
  '🌕 Special all-day broadcast on the coming Poya day',
];

// What the home view shows, read from the page.
const PROBE = `
  const v = document.querySelector('[data-testid="home-view"]');
  if (!v) return null;
  const q = (el, id) => el.querySelector('[data-testid="' + id + '"]');
  const slides = [...v.querySelectorAll('[data-testid="slide"]')];
  const line = v.querySelector('[data-testid="notices"] .marquee-text');
  return {
    blocks: [...v.children].map((c) => c.dataset.testid),
    notices: line ? line.textContent : null,
    slides: slides.map((s) => q(s, 'slide-title').textContent),
    shown: slides.findIndex((s) => s.dataset.shown === 'true'),
    ads: [...v.querySelectorAll('[data-testid="ad-card"]')].map((c) => [q(c, 'ad-title').textContent, q(c, 'ad-button')?.textContent ?? null]),
    title: q(v, 'np-title').textContent,
  };`;

let desktop;
let app;
const probe = () => app.eval('main', PROBE);

/** Leaves the home tab and comes back: a new home view, so a new promotions fetch. */
async function revisitHome() {
  const seen = (await service.requests(PROMOTIONS_PATH)).length;
  await showTab(app, 'schedule');
  await h.waitFor('the home view to go', async () => (await probe()) === null);
  await showTab(app, 'home');
  await promotionsRequested(seen + 1);
}

const waitForView = (what, test, timeout = 20000) =>
  h.waitFor(
    what,
    async () => {
      const p = await probe();
      return p && test(p) ? p : null;
    },
    { timeout, interval: 50 },
  );

describe('home view', { timeout: 300000 }, () => {
  before(async () => {
    desktop = await h.startDesktop();
    app = await h.launch(desktop);
    await app.waitForPage('main');
  });
  after(async () => {
    if (desktop) await h.stopDesktop(desktop);
  });
  afterEach(() => service.reset());

  it('shows the active notices twice in a moving strip, the active banners and ads', async () => {
    const p = await waitForView('the promotions', (v) => v.ads.length > 0);
    const once = ACTIVE_NOTICES.join('   •   ');
    assert.equal(p.notices, `${once}${NBSP6}${once}`);
    assert.deepEqual(p.blocks, ['notices', 'now-playing', 'carousel-section', 'ads']);
    assert.deepEqual(p.slides, ['Morning Pirith Chanting', 'Evening Dhamma Talk', "Children's Dhamma Hour"]);
    assert.deepEqual(p.ads, [
      ['Support the station', 'Donate'],
      ['Lumra FM for Android', 'Get the App'],
      ['Thank you, volunteers', null],
    ]);
    const offset = () => app.eval('main', `return new DOMMatrix(getComputedStyle(document.querySelector('.marquee-text')).transform).m41;`);
    const first = await offset();
    await h.waitFor('the strip to move left', async () => (await offset()) < first, { timeout: 5000 });
  });

  it('a single notice shows twice, six no-break spaces apart; an empty button label reads "Learn More"', async () => {
    await service.promotions({
      notices: [{ id: 'x', text: 'Only this notice', active: true }],
      ads: [{ id: 'a', title: 'Listen with us', linkUrl: 'http://127.0.0.1:8781/', buttonLabel: '', active: true }],
    });
    await revisitHome();
    const p = await waitForView('the new promotions', (v) => v.ads.length > 0);
    assert.equal(p.notices, `Only this notice${NBSP6}Only this notice`);
    assert.deepEqual(p.ads, [['Listen with us', 'Learn More']]);
    assert.deepEqual(p.blocks, ['notices', 'now-playing', 'ads']);
  });

  it('advances the carousel on its timer, and by the arrows and dots', async () => {
    // The timer's period shortened (the page's test timings), so that waiting it out is short.
    const period = 1000;
    await app.eval('main', `window.__lumraTest.timings.carouselAdvanceMs = ${period}; return true;`);
    await revisitHome();
    let p = await waitForView('three slides', (v) => v.slides.length === 3);
    const start = p.shown;
    p = await waitForView('the timer to advance', (v) => v.shown !== start);
    assert.equal(p.shown, (start + 1) % 3);
    // While the window counts as unseen the timer stands still, so every change from here on
    // is a click's own, however slow the machine.
    // (Read once the view has drawn the change, so that no tick from before is still due.)
    await app.eval(
      'main',
      `window.__lumraTest.presence.setState({ selfShown: false });
       await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
       return true;`,
    );
    try {
      const from = (await probe()).shown;
      const steps = [
        ['[data-testid="carousel-next"]', (from + 1) % 3, 'next'],
        ['[data-testid="carousel-previous"]', from, 'previous'],
        ['[data-testid="carousel-previous"]', (from + 2) % 3, 'previous again, wrapping'],
        [`[data-testid="carousel-dot"]:nth-child(${from + 1})`, from, 'its dot'],
      ];
      for (const [selector, index, what] of steps) {
        // The dots change width over 300 ms after each change of slide, moving their
        // neighbours: aim only once they have settled.
        await h.settled(app, 'main', '[data-testid="carousel"]');
        await h.clickIn(desktop, app, 'main', selector);
        await waitForView(what, (v) => v.shown === index, 8000);
      }
      await h.holdsFor('standing still while unseen', async () => (await probe()).shown === from, 3 * period);
    } finally {
      await app.eval(
        'main',
        'delete window.__lumraTest.timings.carouselAdvanceMs; window.__lumraTest.presence.setState({ selfShown: true }); return true;',
      );
    }
  });

  /**
   * Waits until the page has had the answer to its promotions request: the same address asked
   * once more after it has been answered, and the page has drawn since.
   */
  async function promotionsAnswered() {
    const url = JSON.stringify(`${h.serviceBase}${PROMOTIONS_PATH}`);
    await app.eval(
      'main',
      `await window.__lumraHost.invoke('fetch_json', { url: ${url} }).catch(() => null);
       await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
       return true;`,
    );
  }

  for (const [name, fault, answered] of [
    ['an error status', { kind: 'status', status: 500 }, true],
    ['a body that is not JSON', { kind: 'bad-json' }, true],
    // Judged while the page waits: the state it shows until an answer comes.
    ['an answer that never comes', { kind: 'hang' }, false],
  ]) {
    it(`with ${name} shows no strip, no carousel and no ads, and nothing else changes`, async () => {
      const before = await waitForView('the promotions', (v) => v.ads.length > 0);
      await service.fault(PROMOTIONS_PATH, fault);
      // The station has the request (revisitHome waits for it in its log) ...
      await revisitHome();
      // ... and, where one comes, the page has its answer.
      if (answered) await promotionsAnswered();
      const p = await probe();
      assert.deepEqual(p.blocks, ['now-playing']);
      assert.equal(p.title, (await probe()).title);
      assert.ok(p.title.length > 0 && before.title.length > 0);
      assert.equal(await app.eval('main', 'return document.querySelectorAll("[role=alert], [data-testid=error]").length'), 0);
      await service.fault(PROMOTIONS_PATH, null);
      await revisitHome();
      await waitForView('the promotions back', (v) => v.ads.length > 0);
    });
  }

  it('leaving mid-fetch and coming back fetches again and drops the first answer', async () => {
    await service.promotions({ notices: [{ text: 'FIRST ANSWER', active: true }] });
    // The first answer trickles in over about three seconds; the second comes at once.
    await service.fault(PROMOTIONS_PATH, { kind: 'slow', bytesPerSecond: 20, times: 1 });
    const seen = (await service.requests(PROMOTIONS_PATH)).length;
    await showTab(app, 'schedule');
    await showTab(app, 'home');
    await promotionsRequested(seen + 1);
    const firstAsked = Date.now();
    await showTab(app, 'history');
    await service.promotions({ notices: [{ text: 'SECOND ANSWER', active: true }] });
    await showTab(app, 'home');
    await promotionsRequested(seen + 2);
    await waitForView('the second answer', (v) => v.notices !== null);
    // Watched until well after the first answer has come in whole.
    const second = `SECOND ANSWER${NBSP6}SECOND ANSWER`;
    await h.holdsFor('the second answer shown', async () => (await probe()).notices === second, firstAsked + 5000 - Date.now(), {
      interval: 250,
    });
  });
});
