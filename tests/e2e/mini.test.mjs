// The mini player window: its X11 properties, the open and close procedures, and the ways
// they meet the main window.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';

import * as h from './harness.mjs';
import { grabElement } from './views_kit.mjs';

let desktop;
let app;

const invoke = (label, name, args) => app.invoke(label, name, args);

async function waitState(expected) {
  await h.waitFor(`windows ${JSON.stringify(expected)}`, async () => {
    const state = await app.shown();
    return JSON.stringify(state, Object.keys(state).sort()) === JSON.stringify(expected, Object.keys(expected).sort());
  });
}

// Counts radio-request-state in the main page from now on.
async function countRequests() {
  await app.eval(
    'main',
    `if (!window.__requests) {
       window.__requests = { n: 0 };
       await window.__lumraHost.listen('radio-request-state', (p) => { if (p === null) window.__requests.n++; });
     }
     window.__requests.n = 0;
     return true;`,
  );
}
const requests = () => app.eval('main', 'return window.__requests.n');

async function closeMini() {
  if (!(await app.window('mini'))) return;
  await invoke('main', 'close_mini_player');
  await h.waitFor('no mini window', async () => !(await app.window('mini')));
}

describe('the mini player window', { timeout: 300000 }, () => {
  before(async () => {
    desktop = await h.startDesktop({ station: false });
    app = await h.launch(desktop);
    await app.waitForPage('main');
  });
  after(async () => {
    if (desktop) await h.stopDesktop(desktop);
  });
  beforeEach(async () => {
    await closeMini();
    await waitState({ main: true });
  });

  it('opens on top, without a taskbar button, 340×120, undecorated, with the main window hidden', async () => {
    await countRequests();
    assert.deepEqual(await invoke('main', 'create_mini_player'), { ok: true, value: null });
    // One radio-request-state from the open procedure, there before its reply.
    assert.equal(await requests(), 1);
    await waitState({ main: false, mini: true });
    const mini = await app.window('mini');
    const state = await h.waitFor('the window manager state', async () => {
      const s = await h.xprop(desktop, mini.xid, '_NET_WM_STATE');
      return /_NET_WM_STATE_ABOVE/.test(s) && /_NET_WM_STATE_SKIP_TASKBAR/.test(s) ? s : null;
    });
    assert.match(state, /_NET_WM_STATE_SKIP_TASKBAR/);
    const g = await h.geometry(desktop, mini.xid);
    assert.deepEqual([g.width, g.height], [340, 120]);
    assert.match(await h.xprop(desktop, mini.xid, '_MOTIF_WM_HINTS'), /= 0x2, 0x0, 0x0/);
    const hints = await h.xprop(desktop, mini.xid, 'WM_NORMAL_HINTS');
    assert.match(hints, /minimum size: 340 by 120/);
    assert.match(hints, /maximum size: 340 by 120/);
    // A 32-bit visual, so what the page leaves unpainted is see-through.
    const info = await h.run('xwininfo', ['-id', String(mini.xid)], { env: desktop.env });
    assert.match(info, /Depth: 32/);
    await app.waitForPage('mini');
    assert.equal(await app.eval('mini', 'return window.__lumraHost.label'), 'mini');
  });

  it('only focuses an open mini player: no second window, no event, the main window left as it is', async () => {
    await countRequests();
    await app.request({ op: 'command_counts', reset: true });
    assert.deepEqual(await invoke('main', 'create_mini_player'), { ok: true, value: null });
    await app.waitForPage('mini');
    await waitState({ main: false, mini: true });
    // Shown again as the tray would; opening the mini player once more must not hide it.
    await app.eval('main', "return await window.__lumraHost.invoke('window.show')");
    await waitState({ main: true, mini: true });
    // Counting starts afresh once the requests so far are in: the opening's own and those the
    // new mini page made.
    const settled = async () => {
      const asked = (await app.request({ op: 'command_counts' })).request_radio_state ?? 0;
      return asked >= 1 && (await requests()) === 1 + asked ? asked : null;
    };
    const asked = await h.waitFor('the requests so far', settled);
    await h.holdsFor('no more requests', async () => (await settled()) === asked, 300);
    await countRequests();
    for (const label of ['mini', 'main']) {
      assert.deepEqual(await invoke(label, 'create_mini_player'), { ok: true, value: null });
    }
    assert.equal(await requests(), 0);
    await waitState({ main: true, mini: true });
    assert.equal((await app.windows()).length, 2);
  });

  it('two opens at once leave exactly one mini player', async () => {
    const replies = await app.eval(
      'main',
      `const call = () => window.__lumraHost.invoke('create_mini_player').then(() => 'ok', (e) => e.message);
       return await Promise.all([call(), call(), call()]);`,
    );
    await app.request({ op: 'open_mini_task' });
    await waitState({ main: false, mini: true });
    await h.holdsFor('one mini window', async () => (await app.windows()).filter((w) => w.label === 'mini').length === 1, 500);
    // The losers, if any raced past the check, report the window system's refusal.
    for (const reply of replies) assert.ok(reply === 'ok' || /already exists/.test(reply), reply);
    // The window manager manages one mini window (the hidden main window is unmapped).
    const clients = await h.clientList(desktop);
    const ours = (await app.windows()).map((w) => w.xid);
    assert.equal(clients.filter((x) => ours.includes(x)).length, 1);
  });

  it('closing from its own page destroys it and shows the main window', async () => {
    await invoke('main', 'create_mini_player');
    await app.waitForPage('mini');
    await waitState({ main: false, mini: true });
    await app.eval('mini', "setTimeout(() => window.__lumraHost.invoke('close_mini_player'), 100); return true");
    await waitState({ main: true });
    const main = await app.window('main');
    await h.waitFor(
      'the main window focused',
      async () =>
        (await h.xprop(desktop, main.xid, '_NET_WM_STATE')).includes('_NET_WM_STATE_FOCUSED') ||
        (await h.run('xdotool', ['getactivewindow'], { env: desktop.env })).trim() === String(main.xid),
    );
  });

  it('close_mini_player without a mini player shows the main window and replies null', async () => {
    await app.eval('main', "return await window.__lumraHost.invoke('window.hide')");
    await waitState({ main: false });
    assert.deepEqual(await invoke('main', 'close_mini_player'), { ok: true, value: null });
    await waitState({ main: true });
  });

  // The window manager's close is the Close button's procedure, whichever way it is asked for.
  for (const [way, closeIt] of /** @type {[string, (mini: any) => Promise<unknown>][]} */ ([
    ['a _NET_CLOSE_WINDOW request', (mini) => h.closeRequest(desktop, mini.xid)],
    [
      'Alt+F4 pressed in it',
      async (mini) => {
        await h.run('xdotool', ['windowactivate', '--sync', String(mini.xid)], { env: desktop.env });
        await h.waitFor('the mini window active', async () => (await h.activeWindow(desktop)) === mini.xid);
        await h.run('xdotool', ['key', 'alt+F4'], { env: desktop.env });
      },
    ],
  ])) {
    it(`closed by the window manager (${way}), it goes and the main window comes back focused`, async () => {
      await invoke('main', 'create_mini_player');
      await app.waitForPage('mini');
      await waitState({ main: false, mini: true });
      await closeIt(await app.window('mini'));
      await waitState({ main: true });
      const main = await app.window('main');
      await h.waitFor('the main window active', async () => (await h.activeWindow(desktop)) === main.xid);
    });
  }

  it('opens and closes fired together from the pages and the tray always end with exactly one window shown', async () => {
    const shownCount = async () => (await app.windows()).filter((w) => w.visible).length;
    for (let round = 0; round < 60; round++) {
      // Each round in another order, starting with the mini player open or closed.
      const page = ['create_mini_player', 'close_mini_player', 'create_mini_player', 'close_mini_player', 'close_mini_player'];
      const calls = [...page.slice(round % page.length), ...page.slice(0, round % page.length)];
      const fire = [
        () =>
          app.eval(
            'main',
            `return await Promise.all(${JSON.stringify(calls)}.map((c) => window.__lumraHost.invoke(c).then(() => 'ok', (e) => e.message)))`,
          ),
        () => app.request({ op: 'open_mini_task' }),
        () => app.request({ op: 'open_mini_task' }),
      ];
      if (await app.window('mini')) {
        // The mini page's own close: its Close button's command, or a close request of its window.
        const how = round % 2 === 0 ? "invoke('close_mini_player')" : "invoke('window.close')";
        fire.push(() => app.eval('mini', `setTimeout(() => window.__lumraHost.${how}.catch(() => {}), 0); return true`).catch(() => null));
      }
      if (round % 3 === 1) fire.reverse();
      await Promise.all(fire.map((f) => f()));
      await h.waitFor(`round ${round}: exactly one window shown`, async () => (await shownCount()) === 1, { timeout: 10000 });
      // Still so once whatever was queued has run: a page round trip through each window.
      for (const w of await app.windows()) await app.eval(w.label, 'return true').catch(() => null);
      assert.equal(await shownCount(), 1, `round ${round}: ${JSON.stringify(await app.shown())}`);
    }
  });

  it('a second launch while it is open shows the main window as well and leaves it open', async () => {
    await invoke('main', 'create_mini_player');
    await app.waitForPage('mini');
    await waitState({ main: false, mini: true });
    const second = await h.launch(desktop, { hook: false });
    assert.equal((await second.exited).code, 0);
    await waitState({ main: true, mini: true });
  });

  it('never maximizes, whether asked by its page or by a double click in its drag strip', async () => {
    await invoke('main', 'create_mini_player');
    await app.waitForPage('mini');
    const mini = await app.window('mini');
    // Watched once the window manager has the states the window opens with.
    await h.waitFor('the mini window above', async () => /_NET_WM_STATE_ABOVE/.test(await h.xprop(desktop, mini.xid, '_NET_WM_STATE')));
    // This window manager ignores a maximize request for a fixed-size window, another may
    // not: what counts is that no request for a new window state leaves the host.
    const requests = await h.watchStateRequests(desktop);
    for (const operation of ['window.toggle_maximize', 'window.maximize', 'window.toggle_maximize']) {
      assert.deepEqual(await invoke('mini', operation), { ok: true, value: null }, operation);
    }
    // A double click in a drag strip, as the page's strip receives it. (A real one made with
    // xdotool never reaches the page here: its first press has already started a window move.)
    await app.request({ op: 'command_counts', reset: true });
    await app.eval(
      'mini',
      `const strip = document.createElement('div');
       strip.setAttribute('data-drag-region', '');
       strip.style.cssText = 'position:fixed;inset:0;z-index:2147483647';
       document.body.appendChild(strip);
       strip.dispatchEvent(new MouseEvent('dblclick', { bubbles: true, button: 0, detail: 2 }));
       return true;`,
    );
    await h.waitFor(
      'the double click reaching the host',
      async () => (await app.request({ op: 'command_counts' }))['window.toggle_maximize'] === 1,
    );
    assert.deepEqual(await requests.stop(), []);
    const g = await h.geometry(desktop, mini.xid);
    assert.deepEqual([g.width, g.height], [340, 120]);
    assert.doesNotMatch(await h.xprop(desktop, mini.xid, '_NET_WM_STATE'), /MAXIMIZED/);
    assert.deepEqual(await invoke('mini', 'window.is_maximized'), { ok: true, value: false });
    // The watch itself sees such a request: the main window's is.
    const control = await h.watchStateRequests(desktop);
    await invoke('main', 'window.show');
    await invoke('main', 'window.toggle_maximize');
    await h.waitFor('the main window maximized', async () =>
      /MAXIMIZED/.test(await h.xprop(desktop, (await app.window('main')).xid, '_NET_WM_STATE')),
    );
    await invoke('main', 'window.toggle_maximize');
    await h.waitFor(
      'the main window restored',
      async () => !/MAXIMIZED/.test(await h.xprop(desktop, (await app.window('main')).xid, '_NET_WM_STATE')),
    );
    assert.ok((await control.stop()).includes((await app.window('main')).xid));
  });

  it('gives the mini page the same window operations as the main page', async () => {
    await invoke('main', 'create_mini_player');
    await app.waitForPage('mini');
    const mini = await app.window('mini');
    assert.deepEqual(await invoke('mini', 'window.is_maximized'), { ok: true, value: false });
    assert.deepEqual(await invoke('mini', 'window.minimize'), { ok: true, value: null });
    await h.waitFor('the mini window minimized', async () =>
      /_NET_WM_STATE_HIDDEN/.test(await h.xprop(desktop, mini.xid, '_NET_WM_STATE')),
    );
    assert.deepEqual(await invoke('mini', 'window.set_title', { title: 'x' }), {
      ok: false,
      error: 'Command window.set_title not allowed by ACL',
    });
  });

  it('leaves nothing of a longer line behind its translucent card when the song changes', async () => {
    assert.deepEqual(await invoke('main', 'create_mini_player'), { ok: true, value: null });
    await app.waitForPage('mini');
    await waitState({ main: false, mini: true });
    const song = (artist) =>
      app.eval(
        'main',
        `window.__lumraTest.player.setState({ nowPlaying: { title: 'Pirith', artist: ${JSON.stringify(artist)}, album: '',
           artUrl: '', isLive: true, listeners: 1, stationName: 'Lumra FM' } }); return true;`,
      );
    const shows = (artist) =>
      h.waitFor(`the card showing ${artist}`, () =>
        app.eval('mini', `return document.querySelector('[data-testid=mini-artist]').textContent === ${JSON.stringify(artist)};`),
      );
    const line = () => grabElement(desktop, app, 'mini', '[data-testid=mini-artist]');
    const frames = (n) =>
      app.eval('mini', `for (let i = 0; i < ${n}; i++) await new Promise((r) => requestAnimationFrame(r)); return true;`);

    await song('Sunil Edirisinghe and the Colombo Philharmonic Choir, live from Kandy');
    await shows('Sunil Edirisinghe and the Colombo Philharmonic Choir, live from Kandy');
    await frames(4);
    await song('Amaradeva');
    await shows('Amaradeva');
    await frames(4);
    const after = await line();
    // What a freshly painted card shows there: the whole card repainted once more.
    await app.eval('mini', "document.querySelector('[data-testid=mini-card]').style.outline = '1px solid transparent'; return true;");
    await frames(2);
    await app.eval('mini', "document.querySelector('[data-testid=mini-card]').style.outline = ''; return true;");
    await frames(4);
    const fresh = await line();
    // Each repaint of this window is blended over the last, so a pixel may differ by a level or
    // two with its history; what the old text leaves is several levels brighter.
    let differing = 0;
    for (let i = 0; i < after.length; i++) if (Math.abs(after[i] - fresh[i]) > 3) differing++;
    assert.equal(differing, 0, 'pixels of the old line left behind the new one');
  });
});
