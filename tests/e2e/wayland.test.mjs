// A Wayland session, as most Linux desktops start one: weston (headless). With XWayland the
// player runs as an X11 client of it, where it may still ask for an undecorated main window
// and a mini player above the others and off the taskbar; without an X server it runs natively
// on Wayland, says once what the compositor will not honour, and still plays, opens and
// closes the mini player and quits.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { freezeWeston, geometry, launch, startDesktop, stopDesktop, waitFor, xprop } from './harness.mjs';
import { family, processKind } from './proc_stats.mjs';

const NATIVE_NOTICE = /runs natively on Wayland/g;
// Assertions our own code would cause by asking an X11-only question of another display.
const X11_ONLY_ASSERTIONS = /gdk_x11_|GDK_IS_X11|GTK_IS_WIDGET/;

// GLib's own threads (its main-context thread, the bus, the task pool, the settings' worker):
// none may run while the environment changes.
const GLIB_THREADS = /^(gmain|gdbus|pool-|dconf)/;
function assertNoGlibThreadWhenTold(info) {
  const others = info.otherThreadsWhenWebDisplayChosen;
  assert.ok(Array.isArray(others), JSON.stringify(info));
  assert.deepEqual(
    others.filter((name) => GLIB_THREADS.test(name)),
    [],
    JSON.stringify(others),
  );
}

/** GDK_BACKEND as the player's web process sees it: its value, null when unset. */
function backendOfWebProcess(app) {
  return waitFor('the web process', () => {
    for (const pid of family(app.child.pid)) {
      if (processKind(pid) !== 'web') continue;
      const entry = fs
        .readFileSync(`/proc/${pid}/environ`, 'utf8')
        .split('\0')
        .find((e) => e.startsWith('GDK_BACKEND='));
      return { value: entry === undefined ? null : entry.slice('GDK_BACKEND='.length) };
    }
    return false;
  }).then((seen) => seen.value);
}

// A stand-in default browser that writes down the GDK_BACKEND it was started with.
function installRecordingBrowser(desktop) {
  const record = path.join(desktop.dir, 'browser-backend.txt');
  const script = path.join(desktop.dir, 'record-backend');
  fs.writeFileSync(script, `#!/bin/sh\nprintf '%s %s\\n' "$1" "\${GDK_BACKEND-unset}" >> '${record}'\n`, { mode: 0o755 });
  const apps = path.join(desktop.env.XDG_DATA_HOME, 'applications');
  fs.mkdirSync(apps, { recursive: true });
  fs.writeFileSync(
    path.join(apps, 'e2e-backend.desktop'),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${script} %u\nMimeType=x-scheme-handler/https;\n`,
  );
  fs.mkdirSync(desktop.env.XDG_CONFIG_HOME, { recursive: true });
  fs.writeFileSync(
    path.join(desktop.env.XDG_CONFIG_HOME, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/https=e2e-backend.desktop\n',
  );
  return () => (fs.existsSync(record) ? fs.readFileSync(record, 'utf8').split('\n').filter(Boolean) : []);
}

/** @param {(win: any) => boolean} [predicate] */
async function waitForWindow(app, label, predicate = () => true) {
  return waitFor(`the ${label} window`, async () => {
    const win = await app.window(label);
    return win && predicate(win) ? win : null;
  });
}

describe('a Wayland session with XWayland', () => {
  let desktop;
  let app;
  let browserRecord;

  before(async () => {
    desktop = await startDesktop({ station: false, wayland: { xwayland: true } });
    browserRecord = installRecordingBrowser(desktop);
    app = await launch(desktop);
    await app.waitForPage('main');
  });

  after(async () => {
    if (desktop) await stopDesktop(desktop);
  });

  it('prefers the X11 backend: both variables set, the windows are windows of XWayland', async () => {
    assert.ok(desktop.env.WAYLAND_DISPLAY && desktop.env.DISPLAY, JSON.stringify(desktop.env));
    assert.equal(desktop.env.GDK_BACKEND, undefined);
    assert.equal((await app.request({ op: 'info' })).display, 'x11');
    const main = await app.window('main');
    assert.ok(main.xid > 0, JSON.stringify(main));
    // The id is a window of the X server weston started.
    const g = await geometry(desktop, main.xid);
    assert.equal(g.width, 1280);
    assert.equal(g.height, 800);
    assert.ok(g.mapped);
  });

  it('tells the web process the display before any thread runs; an opened program is not told', async () => {
    assert.equal(await backendOfWebProcess(app), 'x11');
    assertNoGlibThreadWhenTold(await app.request({ op: 'info' }));
    const url = 'https://lumrafm.org/backend';
    assert.deepEqual(await app.invoke('main', 'opener.open_url', { url }), { ok: true, value: null });
    await waitFor('the browser to start', () => browserRecord().length > 0);
    assert.deepEqual(browserRecord(), [`${url} unset`]);
  });

  it('the main window asks for no decorations', async () => {
    const main = await app.window('main');
    // _MOTIF_WM_HINTS: flags 0x2 (decorations given), decorations 0.
    assert.match(await xprop(desktop, main.xid, '_MOTIF_WM_HINTS'), /=\s*0x2, 0x0, 0x0, 0x0, 0x0/);
  });

  it('the mini window asks to be above the others, off the taskbar, and undecorated', async () => {
    // With the window manager held, the new window waits for it with the state its client
    // asked for; weston keeps only the states it implements once it maps the window.
    const thaw = freezeWeston(desktop);
    try {
      await app.request({ op: 'open_mini_task' });
      const mini = await waitForWindow(app, 'mini', (w) => w.visible && w.xid > 0);
      const state = await waitFor('the requested state', async () => {
        const text = await xprop(desktop, mini.xid, '_NET_WM_STATE');
        return text.includes('_NET_WM_STATE_ABOVE') ? text : null;
      });
      assert.match(state, /_NET_WM_STATE_SKIP_TASKBAR/);
      assert.match(state, /_NET_WM_STATE_SKIP_PAGER/);
      assert.match(await xprop(desktop, mini.xid, '_MOTIF_WM_HINTS'), /=\s*0x2, 0x0, 0x0, 0x0, 0x0/);
    } finally {
      thaw();
    }
    const mini = await app.window('mini');
    await waitFor('the mini window mapped', async () => (await geometry(desktop, mini.xid)).mapped);
    await app.waitForPage('mini');
    const g = await geometry(desktop, mini.xid);
    assert.deepEqual([g.width, g.height], [340, 120]);
  });

  it('says nothing of Wayland limits and logs no X11 assertion', () => {
    assert.doesNotMatch(app.stderr, NATIVE_NOTICE);
    assert.doesNotMatch(app.stderr, X11_ONLY_ASSERTIONS);
  });
});

describe('a Wayland session without an X server', () => {
  let desktop;

  before(async () => {
    desktop = await startDesktop({ wayland: { xwayland: false } });
  });

  after(async () => {
    if (desktop) await stopDesktop(desktop);
  });

  it('runs natively on Wayland: plays, opens and closes the mini player, quits with 0', async () => {
    assert.ok(desktop.env.WAYLAND_DISPLAY);
    assert.equal(desktop.env.DISPLAY, undefined);
    const app = await launch(desktop);
    await app.waitForPage('main');
    assert.equal((await app.request({ op: 'info' })).display, 'wayland');
    assert.equal(await backendOfWebProcess(app), 'wayland');
    assertNoGlibThreadWhenTold(await app.request({ op: 'info' }));
    const main = await app.window('main');
    assert.equal(main.xid, 0);
    assert.equal(main.visible, true);

    await app.eval('main', 'window.__lumraTest.player.getState().togglePlay(); return true;');
    await waitFor(
      'playing',
      async () => {
        const s = await app.eval('main', 'const s = window.__lumraTest.player.getState(); return { p: s.isPlaying, l: s.isLoading };');
        return s.p && !s.l;
      },
      { timeout: 30000, interval: 200 },
    );

    await app.request({ op: 'open_mini_task' });
    await waitForWindow(app, 'mini', (w) => w.visible);
    await app.waitForPage('mini');
    assert.equal((await app.window('main')).visible, false);
    // The mini player hears the main page's state through the host.
    await waitFor('the mini player to show the playing state', () =>
      app.eval('mini', 'return window.__lumraTest.mirror.getState().isPlaying'),
    );

    // From the main page, as the mini player's own request ends with its window.
    assert.deepEqual(await app.invoke('main', 'close_mini_player'), { ok: true, value: null });
    await waitFor('the mini window gone', async () => (await app.window('mini')) === undefined);
    assert.equal((await app.window('main')).visible, true);
    assert.equal(await app.eval('main', 'return window.__lumraTest.player.getState().isPlaying'), true);

    assert.deepEqual(await app.quit(), { code: 0, signal: null });
    // Said once, naming what the compositor decides instead.
    const notices = app.stderr.match(NATIVE_NOTICE) ?? [];
    assert.equal(notices.length, 1, app.stderr);
    assert.match(app.stderr, /main window is not centred/);
    assert.match(app.stderr, /mini window is not kept above other windows/);
    assert.match(app.stderr, /off the taskbar/);
    assert.doesNotMatch(app.stderr, X11_ONLY_ASSERTIONS);
  });
});
