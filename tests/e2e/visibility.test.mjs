// What the pages are told about the windows the listener can see: the window-visibility event
// and get_window_visibility, as the mini player opens and closes, and as a window is hidden,
// minimized and restored.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { isDeepStrictEqual } from 'node:util';

import { startWatcher } from './desktop_kit.mjs';
import * as h from './harness.mjs';

let desktop;
let app;

const invoke = (label, name, args) => app.invoke(label, name, args);

// Records the window-visibility payloads of a page under window.__visibility.
async function recordIn(label) {
  await app.eval(
    label,
    `if (!window.__visibility) {
       window.__visibility = [];
       await window.__lumraHost.listen('window-visibility', (p) => window.__visibility.push(p));
     }
     return true;`,
  );
}
const payloads = (label = 'main') => app.eval(label, 'return window.__visibility');
const clearPayloads = (label = 'main') => app.eval(label, 'window.__visibility.length = 0; return true');
const pause = (ms) => app.eval('main', `await new Promise((r) => setTimeout(r, ${ms})); return true`);

// Waits until the page's latest payload is `expected`; returns every payload seen so far.
async function waitLatest(expected, label = 'main') {
  return h.waitFor(`${label} told ${JSON.stringify(expected)}`, async () => {
    const seen = await payloads(label);
    const latest = seen.at(-1);
    return latest && isDeepStrictEqual(latest, expected) ? seen : null;
  });
}

// A page is told only of changes: no payload repeats the one before it.
function assertOnlyChanges(seen, start) {
  let previous = start;
  for (const payload of seen) {
    assert.ok(!isDeepStrictEqual(payload, previous), `a repeated payload in ${JSON.stringify(seen)}`);
    previous = payload;
  }
}

async function minimized(xid) {
  return /_NET_WM_STATE_HIDDEN/.test(await h.xprop(desktop, xid, '_NET_WM_STATE'));
}

async function closeMini() {
  if (!(await app.window('mini'))) return;
  await invoke('main', 'close_mini_player');
  await h.waitFor('no mini window', async () => !(await app.window('mini')));
}

describe('window visibility as the pages see it', { timeout: 300000 }, () => {
  before(async () => {
    desktop = await h.startDesktop({ station: false });
    // A tray to live in: without one, closing the main window ends the player.
    await startWatcher(desktop);
    app = await h.launch(desktop);
    await app.waitForPage('main');
    await recordIn('main');
  });
  after(async () => {
    if (desktop) await h.stopDesktop(desktop);
  });
  beforeEach(async () => {
    await closeMini();
    const main = await app.window('main');
    if (await minimized(main.xid)) await h.run('xdotool', ['windowactivate', String(main.xid)], { env: desktop.env });
    await invoke('main', 'window.show');
    await h.waitFor('the main window shown', async () =>
      isDeepStrictEqual((await invoke('main', 'get_window_visibility')).value, { main: true }),
    );
    await clearPayloads();
  });

  it('get_window_visibility replies the map of existing windows in either window', async () => {
    assert.deepEqual(await invoke('main', 'get_window_visibility'), { ok: true, value: { main: true } });
    await invoke('main', 'create_mini_player');
    await app.waitForPage('mini');
    for (const label of ['main', 'mini']) {
      assert.deepEqual(await invoke(label, 'get_window_visibility'), { ok: true, value: { main: false, mini: true } }, label);
    }
  });

  it('tells every page when the mini player opens, and the main page when it closes', async () => {
    await invoke('main', 'create_mini_player');
    await app.waitForPage('mini');
    const opened = await waitLatest({ main: false, mini: true });
    assertOnlyChanges(opened, { main: true });
    // The mini page, listening only once its page has loaded, hears the next change.
    await recordIn('mini');
    await invoke('main', 'window.show');
    await waitLatest({ main: true, mini: true }, 'mini');
    await waitLatest({ main: true, mini: true });
    await invoke('main', 'window.hide');
    await waitLatest({ main: false, mini: true }, 'mini');

    await clearPayloads();
    await app.eval('mini', "setTimeout(() => window.__lumraHost.invoke('close_mini_player'), 100); return true");
    const closed = await waitLatest({ main: true });
    assertOnlyChanges(closed, { main: false, mini: true });
    // The mini window is never reported shown again once it has started to go.
    for (const payload of closed) assert.notEqual(payload.mini, true, JSON.stringify(closed));
  });

  for (const [how, minimize] of /** @type {[string, () => Promise<unknown>][]} */ ([
    ['the page', () => invoke('main', 'window.minimize')],
    ['the window manager', async () => h.run('xdotool', ['windowminimize', String((await app.window('main')).xid)], { env: desktop.env })],
  ])) {
    it(`reports a main window minimized by ${how} as not shown, and shown again once restored`, async () => {
      const main = await app.window('main');
      await minimize();
      await h.waitFor('the main window minimized', () => minimized(main.xid));
      await waitLatest({ main: false });
      assert.deepEqual(await invoke('main', 'get_window_visibility'), { ok: true, value: { main: false } });
      // Restored as a click on its taskbar button does.
      await h.run('xdotool', ['windowactivate', String(main.xid)], { env: desktop.env });
      const seen = await waitLatest({ main: true });
      assertOnlyChanges(seen, { main: true });
      assert.equal(seen.length, 2, JSON.stringify(seen));
    });
  }

  it('reports a hidden main window as not shown and says nothing when nothing changed', async () => {
    await h.closeRequest(desktop, (await app.window('main')).xid);
    await waitLatest({ main: false });
    // Hiding it again, and a call that changes no window, are not changes.
    await invoke('main', 'window.hide');
    await invoke('main', 'request_radio_state');
    await pause(500);
    assert.deepEqual(await payloads(), [{ main: false }]);
    await invoke('main', 'window.show');
    await waitLatest({ main: true });
    await invoke('main', 'window.show');
    await pause(500);
    assert.deepEqual(await payloads(), [{ main: false }, { main: true }]);
  });

  it('reports the mini player minimized and closed by the system', async () => {
    await invoke('main', 'create_mini_player');
    await app.waitForPage('mini');
    await waitLatest({ main: false, mini: true });
    const mini = await app.window('mini');
    await invoke('mini', 'window.minimize');
    await h.waitFor('the mini window minimized', () => minimized(mini.xid));
    await waitLatest({ main: false, mini: false });
    await h.closeRequest(desktop, mini.xid);
    // The system's close runs the mini player's Close procedure: the main window comes back.
    await waitLatest({ main: true });
  });
});
