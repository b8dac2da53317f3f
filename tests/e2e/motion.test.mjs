// The home tab's motion as a listener controls it: the notices line holds still under the real
// pointer and while the keyboard's focus is inside it; and on a desktop whose animations setting
// is off (GTK's gtk-enable-animations in the test desktop's own settings file) the decorative
// motion rests in both pages while the visualizers still draw the sound.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import * as h from './harness.mjs';
import { station } from './station_kit.mjs';
import { grabElement, screenRect } from './views_kit.mjs';

const MOUNT = '/listen/lumra-fm/radio.mp3';
const NOTICES = '[data-testid="notices"]';

const inPage = (app, label, body) => app.eval(label, `const t = window.__lumraTest; ${body}`);

/** How far the notices line has moved left of its start, in CSS pixels (0 at its start). */
const lineOffset = (app) =>
  app.eval('main', `return -new DOMMatrix(getComputedStyle(document.querySelector('.marquee-text')).transform).m41;`);

/** Whether the line moves on within `ms`: true at the first read of its offset that differs. */
async function lineMoves(app, ms = 800) {
  const first = await lineOffset(app);
  let moved = false;
  await h
    .holdsFor('the line in place', async () => !(moved = (await lineOffset(app)) !== first), ms)
    .catch((error) => {
      if (!moved) throw error;
    });
  return moved;
}

const waitForNotices = (app) =>
  h.waitFor('the notices line', () => app.eval('main', `return document.querySelector('${NOTICES} .marquee-text') !== null`), {
    timeout: 30000,
  });

async function pointAt(desktop, app, selector) {
  const r = await screenRect(desktop, app, 'main', selector);
  await h.run('xdotool', ['mousemove', String(r.x + Math.round(r.width / 2)), String(r.y + Math.round(r.height / 2))], {
    env: desktop.env,
  });
}

const playing = (app, wanted) =>
  h.waitFor(`isPlaying ${wanted}`, () => inPage(app, 'main', `return t.player.getState().isPlaying === ${wanted};`), {
    timeout: 30000,
  });

async function setPlaying(app, wanted) {
  await inPage(app, 'main', `if (t.player.getState().isPlaying !== ${wanted}) t.player.getState().togglePlay(); return true;`);
  await playing(app, wanted);
}

/** A digest of a visualizer canvas's pixels, to tell whether it is still being drawn. */
const canvasDigest = (app, selector) =>
  app.eval(
    'main',
    `const c = document.querySelector(${JSON.stringify(selector)});
     const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
     let digest = 0;
     for (let i = 0; i < d.length; i++) digest = (digest * 31 + d[i]) >>> 0;
     return digest;`,
  );

describe('the notices line under the pointer and the keyboard', { timeout: 240000 }, () => {
  let desktop;
  let app;

  before(async () => {
    desktop = await h.startDesktop();
    app = await h.launch(desktop);
    await app.waitForPage('main');
    await waitForNotices(app);
    const { xid } = await app.window('main');
    await h.run('xdotool', ['windowactivate', '--sync', String(xid)], { env: desktop.env });
  });
  after(async () => {
    if (desktop) await h.stopDesktop(desktop);
  });

  it('the desktop asks for no less motion here: the line scrolls, its pixels change', async () => {
    assert.equal(await app.eval('main', "return matchMedia('(prefers-reduced-motion: reduce)').matches"), false);
    await pointAt(desktop, app, '[data-testid="np-title"]');
    await h.waitFor('the line to move', () => lineMoves(app), { timeout: 10000 });
    const before = await grabElement(desktop, app, 'main', NOTICES);
    await h.waitFor('the strip on screen to change', async () => !(await grabElement(desktop, app, 'main', NOTICES)).equals(before), {
      timeout: 10000,
    });
  });

  it('holds still while the pointer is over it and moves on from there when it leaves', async () => {
    await pointAt(desktop, app, NOTICES);
    await h.waitFor('the line to stop', async () => !(await lineMoves(app, 500)), { timeout: 10000 });
    const held = await lineOffset(app);
    const pixels = await grabElement(desktop, app, 'main', NOTICES);
    await h.holdsFor('still under the pointer', async () => (await lineOffset(app)) === held, 1500);
    assert.equal(await lineOffset(app), held, 'still after 1.5 s under the pointer');
    assert.deepEqual(await grabElement(desktop, app, 'main', NOTICES), pixels, 'the strip on screen is unchanged');

    await pointAt(desktop, app, '[data-testid="np-title"]');
    await h.waitFor('the line to move on', () => lineMoves(app), { timeout: 10000 });
    const now = await lineOffset(app);
    assert.ok(now > held && now < held + 60, `moved on from ${held} (not restarted): ${now}`);
  });

  it('holds still while the keyboard focus is inside it and moves on when the focus leaves', async () => {
    await pointAt(desktop, app, '[data-testid="np-title"]');
    await app.eval('main', 'document.activeElement?.blur(); return true;');
    let reached = false;
    for (let i = 0; i < 60 && !reached; i++) {
      // As a listener does: one Tab, then wait until the page has moved the focus.
      await app.eval('main', 'window.__focusBefore = document.activeElement; return true;');
      await h.run('xdotool', ['key', 'Tab'], { env: desktop.env });
      await h.waitFor('the focus to move', () => app.eval('main', 'return document.activeElement !== window.__focusBefore'), {
        timeout: 10000,
        interval: 50,
      });
      reached = await app.eval('main', `return document.activeElement?.matches('${NOTICES}') === true`);
    }
    assert.ok(reached, 'Tab reaches the notices strip');
    assert.equal(
      await app.eval('main', `return getComputedStyle(document.querySelector('${NOTICES}')).outlineStyle`),
      'solid',
      'with a visible focus ring',
    );
    const where = () =>
      app.eval(
        'main',
        `const s = document.querySelector('${NOTICES}');
         return { focusWithin: s.matches(':focus-within'), active: document.activeElement?.outerHTML.slice(0, 60), hasFocus: document.hasFocus(),
                  state: document.querySelector('.marquee-text').getAnimations().map((a) => a.playState) };`,
      );
    await h
      .waitFor('the line to stop', async () => !(await lineMoves(app, 500)), { timeout: 10000 })
      .catch(async (e) => {
        throw new Error(`${e.message}: ${JSON.stringify(await where())}`);
      });
    const held = await lineOffset(app);
    await h.holdsFor('still with the focus inside', async () => (await lineOffset(app)) === held, 1500);
    assert.equal(await lineOffset(app), held, 'still after 1.5 s with the focus inside');

    await h.run('xdotool', ['key', 'Tab'], { env: desktop.env });
    await h.waitFor('the focus to leave', () => app.eval('main', `return !document.activeElement?.matches('${NOTICES}')`), {
      timeout: 5000,
    });
    await h.waitFor('the line to move on', () => lineMoves(app), { timeout: 10000 });
  });
});

describe('with the desktop asking for reduced motion', { timeout: 300000 }, () => {
  let desktop;
  let app;

  before(async () => {
    desktop = await h.startDesktop();
    // GTK reads this file at start when no settings daemon runs; the web views take the setting
    // from the toolkit.
    const dir = path.join(desktop.env.XDG_CONFIG_HOME, 'gtk-3.0');
    fs.mkdirSync(dir, { recursive: true });
    fs.writeFileSync(path.join(dir, 'settings.ini'), '[Settings]\ngtk-enable-animations=false\n');
    app = await h.launch(desktop);
    await app.waitForPage('main');
    await waitForNotices(app);
  });
  after(async () => {
    await station.reset().catch(() => {});
    if (desktop) await h.stopDesktop(desktop);
  });

  it('the setting reaches the page as prefers-reduced-motion', async () => {
    assert.equal(await app.eval('main', "return matchMedia('(prefers-reduced-motion: reduce)').matches"), true);
  });

  it('a stopped, shown home tab runs no animation: the line shows its start, the dots stand lit', async () => {
    assert.equal(await app.eval('main', 'return document.hidden'), false);
    const still = await app.eval(
      'main',
      `const reads = [];
       for (let i = 0; i < 6; i++) {
         reads.push({
           running: document.getAnimations().map((a) => a.animationName ?? a.transitionProperty ?? 'transition'),
           offset: new DOMMatrix(getComputedStyle(document.querySelector('.marquee-text')).transform).m41,
           dots: [...document.querySelectorAll('[data-pulse]')].map((d) => getComputedStyle(d).opacity),
         });
         await new Promise((r) => setTimeout(r, 300));
       }
       return reads;`,
    );
    for (const read of still) {
      assert.deepEqual(read.running, [], 'no style animation or transition runs');
      assert.equal(read.offset, 0, 'the line at its start');
      assert.ok(read.dots.length >= 1 && read.dots.every((o) => o === '1'), `the live dots lit: ${read.dots}`);
    }
    const pixels = await grabElement(desktop, app, 'main', NOTICES);
    await h.holdsFor('the strip on screen unchanged', async () => (await grabElement(desktop, app, 'main', NOTICES)).equals(pixels), 1500, {
      interval: 300,
    });
    assert.deepEqual(await grabElement(desktop, app, 'main', NOTICES), pixels, 'the strip on screen is unchanged');
    // The text at its start: its first words at the left edge of the strip's clipping box.
    const first = await app.eval(
      'main',
      `const c = document.querySelector('${NOTICES} .marquee-container').getBoundingClientRect();
       const t = document.querySelector('.marquee-text').getBoundingClientRect();
       return t.left - c.left;`,
    );
    assert.equal(first, 0, 'the text begins at the left edge of its box');
  });

  it('the carousel still changes slides on its timer, at once, without the cross-fade', async () => {
    const change = await app.eval(
      'main',
      `const slides = () => [...document.querySelectorAll('[data-testid="slide"]')];
       const shown = () => slides().findIndex((s) => s.dataset.shown === 'true');
       const from = shown();
       const deadline = Date.now() + 15000;
       while (shown() === from && Date.now() < deadline) await new Promise((r) => setTimeout(r, 20));
       if (shown() === from) return null;
       await new Promise((r) => requestAnimationFrame(() => r()));
       return {
         from,
         to: shown(),
         opacities: slides().map((s) => getComputedStyle(s).opacity),
         transitions: document.getAnimations().length,
       };`,
    );
    assert.ok(change, 'the timer changes the slide');
    assert.notEqual(change.to, change.from);
    const expected = change.opacities.map((_, i) => (i === change.to ? '1' : '0'));
    assert.deepEqual(change.opacities, expected, 'the new slide whole in the next frame, the old one gone');
    assert.equal(change.transitions, 0);
  });

  it('the loader is a still busy mark in both windows', async () => {
    await station.fault(MOUNT, { kind: 'hang' });
    try {
      await inPage(app, 'main', 't.player.getState().togglePlay(); return true;');
      await h.waitFor(
        'the busy mark',
        () => app.eval('main', `return document.querySelector('[data-testid="play"]').dataset.icon === 'loader'`),
        { timeout: 15000 },
      );
      // The spinning icon itself, read afresh each time: the page may draw it again meanwhile.
      const mark = (label, selector) =>
        app.eval(
          label,
          `const reads = [];
           for (let i = 0; i < 3; i++) {
             const icon = document.querySelector(${JSON.stringify(selector)});
             if (!icon) return null;
             const style = getComputedStyle(icon);
             reads.push([style.animationName, style.transform]);
             await new Promise((r) => setTimeout(r, 200));
           }
           return { reads, running: document.getAnimations().length };`,
        );
      const still = { reads: Array(3).fill(['none', 'none']), running: 0 };
      const main = await h.waitFor('the main busy mark', () => mark('main', '[data-testid="play"] .animate-spin'));
      assert.deepEqual(main, still);

      await app.eval('main', "await window.__lumraHost.invoke('create_mini_player'); return true;");
      try {
        await app.waitForPage('mini');
        assert.equal(await app.eval('mini', "return matchMedia('(prefers-reduced-motion: reduce)').matches"), true);
        const mini = await h.waitFor('the mini busy mark', () => mark('mini', '[data-testid="mini-play"] .mini-spin'));
        assert.deepEqual(mini, still);
      } finally {
        await app.eval('main', "await window.__lumraHost.invoke('close_mini_player'); return true;");
        await app.eval('main', "await window.__lumraHost.invoke('window.show'); return true;");
      }
    } finally {
      // Ends the held request too: the start under way fails and the player settles.
      await station.reset();
    }
  });

  it('while playing the bars stand as a still chart and the visualizers still draw', async () => {
    await h.waitFor(
      'no start under way',
      () => inPage(app, 'main', 'const s = t.player.getState(); return !s.isLoading && !s.isBuffering;'),
      {
        timeout: 30000,
      },
    );
    await setPlaying(app, true);
    await h.waitFor('the playing pill', () => app.eval('main', `return document.querySelector('.playing-bars') !== null`), {
      timeout: 15000,
    });
    // Both sets: the pill on the home tab's art and the player bar's art tile.
    const bars = await app.eval(
      'main',
      `const reads = [];
       for (let i = 0; i < 4; i++) {
         reads.push([...document.querySelectorAll('.playing-bars')].map((set) => {
           const b = [...set.children];
           return { heights: b.map((x) => x.getBoundingClientRect().height), names: b.map((x) => getComputedStyle(x).animationName) };
         }));
         await new Promise((r) => setTimeout(r, 250));
       }
       return reads;`,
    );
    assert.equal(bars[0].length, 2, 'two sets of playing bars');
    for (const read of bars) {
      for (const [i, set] of read.entries()) {
        assert.ok(
          set.names.every((n) => n === 'none'),
          `no animation: ${set.names}`,
        );
        assert.deepEqual(set.heights, bars[0][i].heights, 'the bars keep their heights');
      }
    }
    for (const set of bars[0]) {
      assert.equal(new Set(set.heights).size, set.heights.length, `bars of different heights: ${set.heights}`);
    }
    // The spectrum is the sound, not decoration: it keeps drawing.
    let last = await canvasDigest(app, '[data-visualizer="bar-left"]');
    await h.waitFor(
      'the visualizer to draw',
      async () => {
        const now = await canvasDigest(app, '[data-visualizer="bar-left"]');
        const moved = now !== last;
        last = now;
        return moved;
      },
      { timeout: 15000, interval: 300 },
    );
    await setPlaying(app, false);
  });
});
