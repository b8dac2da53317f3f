// The player's face in the real windows: the main layout's geometry, the title bar's controls
// against the window manager, the sidebar, the canvases' pixels, and the mini player card.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { startWatcher } from './desktop_kit.mjs';
import * as h from './harness.mjs';

let desktop;
let app;

const inPage = (label, body) => app.eval(label, `const t = window.__lumraTest; ${body}`);
const click = (label, selector) => h.clickIn(desktop, app, label, selector);

async function rect(label, selector) {
  return app.eval(
    label,
    `const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
     return { x: r.x, y: r.y, width: r.width, height: r.height };`,
  );
}

async function netState(label) {
  const w = await app.window(label);
  return h.xprop(desktop, w.xid, '_NET_WM_STATE');
}

/** Alpha channel of a canvas, row by row, plus a digest of all its pixels. */
function readCanvas(label, selector) {
  return app.eval(
    label,
    `const c = document.querySelector(${JSON.stringify(selector)});
     const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
     const rows = [];
     for (let y = 0; y < c.height; y++) {
       let alpha = 0;
       for (let x = 0; x < c.width; x++) alpha = Math.max(alpha, d[(y * c.width + x) * 4 + 3]);
       rows.push(alpha);
     }
     let digest = 0;
     for (let i = 0; i < d.length; i++) digest = (digest * 31 + d[i]) >>> 0;
     return { width: c.width, height: c.height, rows, digest, pixels: Array.from(d) };`,
  );
}

/** Waits for the left player-bar canvas to change between two reads (a stalled stream may hold it a while). */
async function drawingResumes(what) {
  let last = (await readCanvas('main', '[data-visualizer="bar-left"]')).digest;
  await h.waitFor(
    what,
    async () => {
      const now = (await readCanvas('main', '[data-visualizer="bar-left"]')).digest;
      const moved = now !== last;
      last = now;
      return moved;
    },
    { timeout: 15000, interval: 300 },
  );
}

/**
 * Waits for the left player-bar canvas to stand still (a frame under way may still land),
 * then checks that it stays so.
 */
async function drawingStops(what) {
  const digest = async () => (await readCanvas('main', '[data-visualizer="bar-left"]')).digest;
  let last = await digest();
  const still = await h.waitFor(
    what,
    async () => {
      const now = await digest();
      const same = now === last;
      last = now;
      return same ? { now } : null;
    },
    { timeout: 5000, interval: 300 },
  );
  await h.holdsFor(what, async () => (await digest()) === still.now, 500);
}

async function waitPlaying(playing) {
  await h.waitFor(`isPlaying ${playing}`, () => inPage('main', `return t.player.getState().isPlaying === ${playing};`), {
    timeout: 30000,
  });
}

/**
 * Clicks the title bar's maximize button and waits until the window is (or is no longer)
 * maximized and its page has the window's new width: the window manager changes the state
 * before the page is laid out again, and a click aimed by the old layout would miss.
 */
async function maximizeButton(maximized) {
  await click('main', '[data-testid="window-controls"] button[title="Maximize"]');
  await h.waitFor(maximized ? 'maximized' : 'restored', async () => /MAXIMIZED_VERT/.test(await netState('main')) === maximized);
  await h.waitFor("the page at the window's new width", async () => {
    const g = await h.geometry(desktop, (await app.window('main')).xid);
    return app.eval('main', `return Math.round(innerWidth * devicePixelRatio) === ${g.width};`);
  });
}

async function showMain() {
  if (await app.window('mini')) {
    await click('mini', '[data-testid="mini-close"]');
    await h.waitFor('the mini window closed', async () => !(await app.window('mini')));
  }
  await app.request({ op: 'windows' });
  await h.waitFor('the main window shown', async () => (await app.window('main'))?.visible);
}

describe("the player's face", { timeout: 300000 }, () => {
  before(async () => {
    desktop = await h.startDesktop();
    // A tray to live in: without one, closing the main window ends the player.
    await startWatcher(desktop);
    app = await h.launch(desktop);
    await app.waitForPage('main');
  });
  after(async () => {
    if (desktop) await h.stopDesktop(desktop);
  });

  it('lays out a 36 px title bar across the top, a 200 px sidebar and a 72 px player bar at the foot', async () => {
    const width = await app.eval('main', 'return window.innerWidth;');
    const height = await app.eval('main', 'return window.innerHeight;');
    assert.deepEqual([width, height], [1280, 800]);
    assert.deepEqual(await rect('main', '[data-testid="title-bar"]'), { x: 0, y: 0, width: 1280, height: 36 });
    const sidebar = await rect('main', '[data-testid="sidebar"]');
    assert.deepEqual([sidebar.x, sidebar.y, sidebar.width, sidebar.height], [0, 36, 200, 692]);
    assert.deepEqual(await rect('main', '[data-testid="player-bar"]'), { x: 0, y: 728, width: 1280, height: 72 });
    const content = await rect('main', '[data-testid="content"]');
    assert.deepEqual([content.x, content.width], [200, 1080]);
    const caption = await app.eval('main', "return document.querySelector('[data-testid=caption]').innerText;");
    assert.equal(caption, 'LUMRA FM - LINUX');
    const [l, r] = await app
      .eval(
        'main',
        `return [...document.querySelectorAll('[data-testid=window-controls] button')].map((b) => {
         const r = b.getBoundingClientRect(); return [r.x, r.width, r.height]; });`,
      )
      .then((b) => [b[0], b[2]]);
    assert.deepEqual(l.slice(1), [44, 36]);
    assert.equal(r[0] + r[1], 1280);
  });

  it('draws the idle line in every canvas while stopped', async () => {
    for (const selector of ['[data-visualizer="bar-left"]', '[data-visualizer="bar-right"]', '[data-visualizer="main"]']) {
      const c = await readCanvas('main', selector);
      const middle = c.height / 2;
      const lit = c.rows.map((a, y) => (a > 0 ? y : -1)).filter((y) => y >= 0);
      assert.ok(lit.length > 0 && lit.every((y) => Math.abs(y + 0.5 - middle) <= 1), `${selector}: rows ${lit}`);
      // rgba(196, 94, 26, 0.15): faint, saffron
      const i = (Math.floor(middle) * c.width + 10) * 4;
      assert.ok(c.pixels[i + 3] > 0 && c.pixels[i + 3] < 80, `${selector} alpha ${c.pixels[i + 3]}`);
      assert.ok(c.pixels[i] > c.pixels[i + 1] && c.pixels[i + 1] > c.pixels[i + 2], `${selector} colour`);
    }
  });

  it('draws bars from the real analyser while playing, the right player-bar canvas the mirror of the left', async () => {
    await click('main', '[data-testid="play"]');
    await waitPlaying(true);
    const bars = await h.waitFor('bars in the player bar', async () => {
      const c = await readCanvas('main', '[data-visualizer="bar-left"]');
      // a bar reaches the floor and rises well above the middle line; 128 bands in 180 px make
      // bars half a pixel wide, so the floor row is at most about half covered
      return c.rows[c.height - 1] >= 120 && c.rows.slice(0, c.height / 2 - 2).some((a) => a > 0) ? c : null;
    });
    assert.equal(bars.width, 180);
    const pair = await app.eval(
      'main',
      `const get = (s) => { const c = document.querySelector(s); return c.getContext('2d').getImageData(0, 0, 180, 36).data; };
       const left = get('[data-visualizer="bar-left"]');
       const right = get('[data-visualizer="bar-right"]');
       let same = 0, lit = 0, total = 0;
       for (let y = 0; y < 36; y++) for (let x = 0; x < 180; x++) {
         const a = (y * 180 + x) * 4, b = (y * 180 + (179 - x)) * 4;
         total++;
         if (left[a + 3] > 0) lit++;
         if (Math.abs(left[a + 3] - right[b + 3]) <= 2 && Math.abs(left[a] - right[b]) <= 2) same++;
       }
       return { same, lit, total };`,
    );
    assert.ok(pair.lit > 50, `lit pixels ${pair.lit}`);
    assert.ok(pair.same >= pair.total - 4, JSON.stringify(pair));
    const first = await readCanvas('main', '[data-visualizer="main"]');
    await h.waitFor(
      'the wide visualizer to move',
      async () => (await readCanvas('main', '[data-visualizer="main"]')).digest !== first.digest,
      {
        timeout: 5000,
      },
    );
  });

  it('changes what the visualizers draw with the style', async () => {
    await inPage('main', "t.ui.getState().setVisualizerStyle('circles'); return true;");
    // circles gather around the middle: nothing reaches the floor row across the canvas
    let c;
    await h
      .waitFor(
        'circles drawn',
        async () => {
          c = await readCanvas('main', '[data-visualizer="bar-left"]');
          return c.rows[c.height - 1] < 255 && c.rows.some((a) => a > 0);
        },
        { timeout: 5000 },
      )
      .catch(() => assert.fail(`floor alpha ${c.rows[c.height - 1]}`));
    await inPage('main', "t.ui.getState().setVisualizerStyle('bars'); return true;");
  });

  it('stops drawing while the main window is hidden or minimized and resumes when shown', async () => {
    await click('main', '[data-testid="open-mini"]');
    await h.waitFor('the mini window', async () => (await app.window('mini'))?.visible);
    await h.waitFor('the main page knows it is hidden', () => inPage('main', 'return t.presence.getState().selfShown === false;'));
    await drawingStops('a hidden window does not draw');
    await showMain();
    await drawingResumes('drawing resumes once shown');

    await click('main', '[data-testid="window-controls"] button[title="Minimize"]');
    await h.waitFor('minimized', async () => /_NET_WM_STATE_HIDDEN/.test(await netState('main')));
    await drawingStops('a minimized window does not draw');
    const main = await app.window('main');
    await h.run('xdotool', ['windowactivate', '--sync', String(main.xid)], { env: desktop.env });
    await h.waitFor('restored', async () => !/_NET_WM_STATE_HIDDEN/.test(await netState('main')));
    await drawingResumes('drawing resumes after a restore');
  });

  it('maximizes and restores from the title bar, and its close only hides the window', async () => {
    const restoredWidth = await app.eval('main', 'return innerWidth;');
    await maximizeButton(true);
    await maximizeButton(false);
    assert.equal(await app.eval('main', 'return innerWidth;'), restoredWidth);
    await click('main', '[data-testid="window-controls"] button[title="Close"]');
    await h.waitFor('hidden', async () => !(await app.window('main')).visible);
    assert.ok(app.running);
    await app.eval('main', "await window.__lumraHost.invoke('window.show'); return true;");
    await h.waitFor('shown', async () => (await app.window('main')).visible);
  });

  it("paints the dark theme's grain from one drawn tile, drawn again for a new window size", async () => {
    const grain = () =>
      app.eval(
        'main',
        `const layout = document.querySelector('[data-testid=main-layout]');
         const after = getComputedStyle(layout, '::after');
         return { image: after.backgroundImage, size: after.backgroundSize, opacity: after.opacity,
                  side: Math.floor(Math.min(innerWidth, innerHeight)) };`,
      );
    const tiled = async (what) =>
      h.waitFor(what, async () => {
        const g = await grain();
        return /^url\("?blob:/.test(g.image) && g.size === `${g.side}px ${g.side}px` ? g : null;
      });
    const first = await tiled('the grain drawn as a bitmap tile');
    assert.equal(first.opacity, '0.5');
    // The tile is the noise itself: faint (the filter's 0.03 opacity), never blank or flat.
    const pixels = await app.eval(
      'main',
      `const url = /blob:[^"')]+/.exec(getComputedStyle(document.querySelector('[data-testid=main-layout]'), '::after').backgroundImage)[0];
       const image = new Image();
       image.src = url;
       await image.decode();
       const c = document.createElement('canvas');
       c.width = image.naturalWidth; c.height = image.naturalHeight;
       const g = c.getContext('2d');
       g.drawImage(image, 0, 0);
       const d = g.getImageData(0, 0, c.width, c.height).data;
       let maxAlpha = 0; const values = new Set();
       for (let i = 0; i < d.length; i += 4) { maxAlpha = Math.max(maxAlpha, d[i + 3]); values.add(d[i] * 65536 + d[i + 1] * 256 + d[i + 2]); }
       return { width: c.width, height: c.height, maxAlpha, colours: values.size };`,
    );
    assert.equal(pixels.width, first.side);
    assert.equal(pixels.height, first.side);
    assert.ok(pixels.maxAlpha > 0 && pixels.maxAlpha <= 8, JSON.stringify(pixels));
    assert.ok(pixels.colours > 50, JSON.stringify(pixels));

    await maximizeButton(true);
    try {
      const larger = await h.waitFor('a tile for the maximized window', async () => {
        const g = await tiled('the tile');
        return g.side > first.side ? g : null;
      });
      assert.notEqual(larger.image, first.image);
    } finally {
      await maximizeButton(false);
    }
  });

  it('switches tabs and themes from the sidebar', async () => {
    await click('main', '[data-testid="tab-history"]');
    await h.waitFor('history tab', () => inPage('main', "return t.ui.getState().activeTab === 'history';"));
    const colour = (sel) => app.eval('main', `return getComputedStyle(document.querySelector('${sel}')).color;`);
    // the highlight fades in over 200 ms
    await h.waitFor('the saffron highlight', async () => (await colour('[data-testid="tab-history"]')) === 'rgb(196, 94, 26)');
    await click('main', '[data-testid="tab-home"]');
    await click('main', '[data-testid="theme-switch"]');
    await h.waitFor('light theme', () => app.eval('main', "return document.documentElement.classList.contains('theme-light');"));
    await h.settled(app, 'main', '[data-testid="main-layout"]'); // the background fades over 0.3 s
    const bg = await app.eval('main', 'return getComputedStyle(document.querySelector("[data-testid=main-layout]")).backgroundColor;');
    assert.equal(bg, 'rgb(250, 247, 244)');
    const grain = await app.eval(
      'main',
      'return getComputedStyle(document.querySelector("[data-testid=main-layout]"), "::after").content;',
    );
    assert.ok(grain === 'none' || grain === '', `grain in the light theme: ${grain}`);
    await click('main', '[data-testid="theme-switch"]');
  });

  it('shows the mini player card 340×120 on a transparent page, driving the main window', async () => {
    await waitPlaying(true);
    await click('main', '[data-testid="open-mini"]');
    await app.waitForPage('mini');
    await h.waitFor('the card mirrors the playing state', () =>
      app.eval('mini', "return document.querySelector('[data-testid=mini-play]')?.dataset.icon === 'pause';"),
    );
    assert.deepEqual(await rect('mini', '[data-testid="mini-card"]'), { x: 0, y: 0, width: 340, height: 120 });
    const backgrounds = await app.eval(
      'mini',
      "return [document.documentElement, document.body, document.getElementById('root')].map((e) => getComputedStyle(e).backgroundColor);",
    );
    assert.deepEqual(backgrounds, ['rgba(0, 0, 0, 0)', 'rgba(0, 0, 0, 0)', 'rgba(0, 0, 0, 0)']);
    await h.waitFor('the strip follows the relayed spectrum', async () => {
      const c = await readCanvas('mini', '[data-visualizer="mini"]');
      return c.rows.slice(0, 10).some((a) => a > 0);
    });
    // Each bar is filled with its gradient made once and stretched onto it; in the engine that
    // must look exactly as a gradient made for the bar from its top to the foot did. With the
    // spectrum held (the main page stops handing it over), the strip's last picture is of the
    // buffer as it is now, and is compared with one drawn that way from the same buffer.
    await app.eval(
      'main',
      'window.__heldPost = BroadcastChannel.prototype.postMessage; BroadcastChannel.prototype.postMessage = () => undefined; return true',
    );
    try {
      const compared = await h.waitFor('the held spectrum drawn', async () => {
        const r = await app.eval(
          'mini',
          `const data = window.__lumraTest.mirror.getState().frequencyData;
           const before = data && Array.from(data).join();
           await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
           if (!data || Array.from(data).join() !== before) return null;
           const strip = document.querySelector('[data-visualizer="mini"]');
           const W = strip.width, H = strip.height, n = data.length;
           const reference = document.createElement('canvas');
           reference.width = W;
           reference.height = H;
           const ctx = reference.getContext('2d');
           const slot = W / n, bar = Math.max(0.5, slot - 1), r = Math.min(1, bar / 2);
           for (let i = 0; i < n; i++) {
             const top = H - Math.max(1, (data[i] / 255) * H), x = i * slot;
             const g = ctx.createLinearGradient(0, top, 0, H);
             g.addColorStop(0, 'hsla(' + (i / n) * 55 + ', 100%, 65%, 0.9)');
             g.addColorStop(1, 'hsla(' + ((i / n) * 55 + 25) + ', 100%, 40%, 0.5)');
             ctx.fillStyle = g;
             ctx.beginPath();
             ctx.moveTo(x + r, top);
             ctx.lineTo(x + bar - r, top);
             ctx.arcTo(x + bar, top, x + bar, top + r, r);
             ctx.lineTo(x + bar, H);
             ctx.lineTo(x, H);
             ctx.lineTo(x, top + r);
             ctx.arcTo(x, top, x + r, top, r);
             ctx.closePath();
             ctx.fill();
           }
           const a = strip.getContext('2d').getImageData(0, 0, W, H).data;
           const b = ctx.getImageData(0, 0, W, H).data;
           // A gradient stretched onto a bar may round a step differently from one made for it,
           // and on a bar a pixel or two high a byte now and then by more (14 steps, once in a
           // clean run); a gradient that is not stretched at all is off by tens of steps over
           // thousands of bytes.
           let differ = 0, lit = 0, largest = 0;
           for (let i = 0; i < a.length; i++) {
             const step = Math.abs(a[i] - b[i]);
             largest = Math.max(largest, step);
             if (step > 2) differ++;
             if (b[i] !== 0) lit++;
           }
           return { differ, lit, largest, bytes: a.length };`,
        );
        return r;
      });
      assert.ok(compared.lit > 1000, `the reference strip is drawn: ${JSON.stringify(compared)}`);
      assert.ok(
        compared.differ <= 8,
        `bytes of the strip more than two steps from bars with gradients of their own: ${JSON.stringify(compared)}`,
      );
    } finally {
      await app.eval('main', 'BroadcastChannel.prototype.postMessage = window.__heldPost; return true');
    }
    // a double click on the top strip never maximizes the fixed-size window
    const mini = await app.window('mini');
    const g = await h.geometry(desktop, mini.xid);
    await h.run('xdotool', ['mousemove', '--sync', String(g.x + 30), String(g.y + 8), 'click', '--repeat', '2', '1'], {
      env: desktop.env,
    });
    await h.holdsFor(
      '340×120',
      async () => {
        const g2 = await h.geometry(desktop, mini.xid);
        return g2.width === 340 && g2.height === 120;
      },
      300,
    );

    await click('mini', '[data-testid="mini-play"]');
    await waitPlaying(false);
    await h.waitFor('the card shows play', () =>
      app.eval('mini', "return document.querySelector('[data-testid=mini-play]').dataset.icon === 'play';"),
    );
    await click('mini', '[data-testid="mini-expand"]');
    await h.waitFor('expand closes the mini window and shows the main one', async () => {
      const windows = await app.windows();
      return !windows.some((w) => w.label === 'mini') && windows.find((w) => w.label === 'main').visible;
    });
  });
});
