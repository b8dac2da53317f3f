// The main window's layout at the sizes a listener gives it, from the minimum (800 × 600) up:
// nothing in the player bar covers anything else, the sidebar keeps every control in reach and
// shows when more lies below, and its rows stay where they are when the sleep pill comes and goes.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import * as h from './harness.mjs';

let desktop;
let app;

const inPage = (body) => app.eval('main', `const t = window.__lumraTest; ${body}`);

/** Resizes the main window from outside, as the window manager does, and waits for the page. */
async function resize(width, height) {
  const main = await app.window('main');
  await h.run('xdotool', ['windowsize', String(main.xid), String(width), String(height)], { env: desktop.env });
  await h.waitFor(`the page at ${width}×${height}`, async () => {
    const [w, hh] = await app.eval('main', 'return [innerWidth, innerHeight];');
    return w === width && hh === height;
  });
  // Two frames, so layout and the sidebar's cue have caught up with the new size.
  await app.eval('main', 'await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;');
}

/** Border boxes of the elements, by selector; null for one that is absent or not drawn. */
function boxes(selectors) {
  return app.eval(
    'main',
    `return ${JSON.stringify(selectors)}.map((s) => {
       const el = document.querySelector(s);
       if (!el || el.getClientRects().length === 0) return null;
       const r = el.getBoundingClientRect();
       return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width };
     });`,
  );
}

// Left to right across the player bar.
const BAR = [
  '[data-testid="art-tile"]',
  '[data-testid="track-title"]',
  '[data-testid="track-artist"]',
  '[data-visualizer="bar-left"]',
  '[data-testid="play"]',
  '[data-visualizer="bar-right"]',
  '[data-testid="mute"]',
  '[data-testid="volume"]',
  '[data-testid="volume-percent"]',
];

describe('the main window at every size', { timeout: 300000 }, () => {
  before(async () => {
    desktop = await h.startDesktop();
    app = await h.launch(desktop);
    await app.waitForPage('main');
    await h.waitFor('the song', () => inPage('return t.player.getState().nowPlaying !== null;'));
  });
  after(async () => {
    if (desktop) await h.stopDesktop(desktop);
  });

  it('the player bar: from the minimum width up nothing overlaps, and the strips give way first', async () => {
    for (const width of [800, 850, 900, 935, 1000, 1280]) {
      await resize(width, 800);
      const [bar] = await boxes(['[data-testid="player-bar"]']);
      const shown = (await boxes(BAR)).map((box, i) => [BAR[i], box]);
      const [title, artist, left, play, right, mute, volume, percent] = shown.slice(1).map(([, box]) => box);
      for (const [name, box] of [
        ['title', title],
        ['artist', artist],
        ['play', play],
        ['mute', mute],
        ['volume', volume],
        ['percent', percent],
      ]) {
        assert.ok(box && box.width > 0, `${width} px: ${name} is drawn`);
      }
      const inOrder = shown.filter(([, box]) => box !== null && box.width > 0);
      // The title and the artist share a column; everything else follows one after the other.
      const columns = inOrder.filter(([name]) => !name.includes('track-artist'));
      for (let i = 1; i < columns.length; i++) {
        const [a, boxA] = columns[i - 1];
        const [b, boxB] = columns[i];
        assert.ok(boxA.right <= boxB.left + 0.5, `${width} px: ${a} (to ${boxA.right}) runs into ${b} (from ${boxB.left})`);
      }
      assert.ok(artist.right <= (left?.left ?? play.left) + 0.5, `${width} px: the artist runs into the centre`);
      for (const [name, box] of inOrder) {
        assert.ok(box.left >= bar.left - 0.5 && box.right <= bar.right + 0.5, `${width} px: ${name} leaves the bar`);
      }
      if (width >= 1000) {
        assert.equal(left.width, 182, `${width} px: the strips at their full 180 px (and border)`);
      } else if (width <= 900) {
        assert.ok(left && left.width < 182 && left.width > 60, `${width} px: the left strip narrowed to ${left?.width}`);
        assert.equal(right.width, left.width, `${width} px: both strips alike`);
      }
    }
  });

  it('the sidebar at 1280 × 800: taller than its room, it shows a fade and a thin bar, and scrolls to the last link', async () => {
    await resize(1280, 800);
    const state = () =>
      app.eval(
        'main',
        `const s = document.querySelector('[data-testid="sidebar-scroll"]');
         const fade = document.querySelector('[data-testid="sidebar-fade"]');
         const last = document.querySelector('[data-testid="social-Hosting By"]').getBoundingClientRect();
         const view = s.getBoundingClientRect();
         return {
           taller: s.scrollHeight > s.clientHeight,
           bar: s.offsetWidth - s.clientWidth,
           fade: Number(getComputedStyle(fade).opacity),
           lastShown: last.top >= view.top && last.bottom <= view.bottom,
         };`,
      );
    const top = await state();
    assert.equal(top.taller, true, 'the sidebar fits: nothing to cue');
    assert.equal(top.lastShown, false);
    assert.ok(top.bar > 0 && top.bar <= 4, `scroll bar ${top.bar} px wide`);
    await h.waitFor('the fade shown', async () => (await state()).fade === 1);
    await app.eval(
      'main',
      `const s = document.querySelector('[data-testid="sidebar-scroll"]'); s.scrollTop = s.scrollHeight; return true;`,
    );
    await h.waitFor('the last link in view and the fade gone', async () => {
      const end = await state();
      return end.lastShown && end.fade === 0;
    });
  });

  it('the sidebar at the minimum height keeps the theme switch in view, every link in reach', async () => {
    await app.eval('main', `document.querySelector('[data-testid="sidebar-scroll"]').scrollTop = 0; return true;`);
    await resize(800, 600);
    const view = () =>
      app.eval(
        'main',
        `const s = document.querySelector('[data-testid="sidebar-scroll"]');
         const v = s.getBoundingClientRect();
         const inView = (sel) => { const r = document.querySelector(sel).getBoundingClientRect(); return r.top >= v.top - 0.5 && r.bottom <= v.bottom + 0.5; };
         const fade = document.querySelector('[data-testid="sidebar-fade"]').getBoundingClientRect();
         const knob = document.querySelector('[data-testid="theme-switch"]').getBoundingClientRect();
         // The control the pointer meets at the switch's centre is the switch itself.
         const hit = document.elementFromPoint(knob.left + knob.width / 2, knob.top + knob.height / 2);
         return {
           theme: inView('[data-testid="theme-switch"]'),
           onTop: hit === document.querySelector('[data-testid="theme-switch"]') || document.querySelector('[data-testid="theme-switch"]').contains(hit),
           fadeAboveSwitch: fade.bottom <= knob.top + 0.5,
           hosting: inView('[data-testid="social-Hosting By"]'),
           tabs: inView('[data-testid="tab-home"]'),
         };`,
      );
    // The cue follows the new size within a frame or two.
    const top = await h.waitFor(
      'the fade above the stuck switch',
      async () => {
        const v = await view();
        return v.fadeAboveSwitch ? v : null;
      },
      { timeout: 3000 },
    );
    assert.equal(top.theme, true, 'the theme switch is out of view');
    assert.equal(top.onTop, true, 'something covers the theme switch');
    assert.equal(top.tabs, true);
    await app.eval(
      'main',
      `const s = document.querySelector('[data-testid="sidebar-scroll"]'); s.scrollTop = s.scrollHeight; return true;`,
    );
    await h.waitFor('the last link in view', async () => (await view()).hosting);
    assert.equal((await view()).theme, true);
    await app.eval('main', `document.querySelector('[data-testid="sidebar-scroll"]').scrollTop = 0; return true;`);
    await resize(1280, 800);
  });

  it('the sidebar rows stay where they are when the sleep pill comes and goes', async () => {
    const rows = ['[data-testid="sleep-timer"]', '[data-testid="dnd"]', '[data-testid="open-mini"]', '[data-testid="theme-switch"]'];
    const resting = await boxes(rows);
    await inPage('t.player.getState().setSleepTimer(45); return true;');
    await h.waitFor('the sleep pill', () => app.eval('main', 'return !!document.querySelector(\'[data-testid="sleep-pill"]\');'));
    assert.deepEqual(await boxes(rows), resting, 'with the pill');
    await inPage('t.player.getState().cancelSleepTimer(); return true;');
    await h.waitFor('the pill gone', () => app.eval('main', 'return !document.querySelector(\'[data-testid="sleep-pill"]\');'));
    assert.deepEqual(await boxes(rows), resting, 'after the pill');
  });

  it('"Do Not Disturb" when on reads at 4.5:1 or more in both themes, as the engine computes its colours', async () => {
    const results = [];
    for (const theme of ['dark', 'light']) {
      results.push(
        await inPage(`
          t.ui.getState().setTheme(${JSON.stringify(theme)});
          if (!t.player.getState().dndMode) t.player.getState().toggleDnd();
          await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
          // The colours as they end, once the theme's and the highlight's transitions are done.
          const transitions = document.getAnimations().filter((x) => x instanceof CSSTransition);
          await Promise.all(transitions.map((x) => x.finished.catch(() => null)));
          const rgba = (text) => {
            const [r, g, b, a = 1] = text.match(/[\\d.]+/g).map(Number);
            return [r, g, b, a];
          };
          // The button's own background over each ancestor's, down to an opaque one.
          const layers = [];
          for (let el = document.querySelector('[data-testid="dnd"]'); el; el = el.parentElement) {
            const bg = rgba(getComputedStyle(el).backgroundColor);
            if (bg[3] > 0) layers.push(bg);
            if (bg[3] === 1) break;
          }
          let ground = [255, 255, 255];
          for (const [r, g, b, a] of layers.reverse()) ground = [r, g, b].map((c, i) => c * a + ground[i] * (1 - a));
          const lum = ([r, g, b]) => {
            const lin = (c) => (c / 255 <= 0.04045 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4);
            return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
          };
          const text = rgba(getComputedStyle(document.querySelector('[data-testid="dnd"]')).color);
          const [hi, lo] = [lum(text), lum(ground)].sort((x, y) => y - x);
          t.player.getState().toggleDnd();
          return { theme: ${JSON.stringify(theme)}, text, ratio: (hi + 0.05) / (lo + 0.05) };`),
      );
    }
    for (const { theme, text, ratio } of results) {
      assert.ok(ratio >= 4.5, `${theme}: ${ratio.toFixed(2)}:1 for ${text}`);
      // The maroon's hue: red leads, green and blue alike.
      assert.ok(text[0] > text[1] * 2 && Math.abs(text[1] - text[2]) <= 2, `${theme}: ${text}`);
    }
    await inPage("t.ui.getState().setTheme('dark'); return true;");
  });
});
