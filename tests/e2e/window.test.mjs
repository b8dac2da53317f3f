// The main window as the desktop sees it, its close request, the second launch, the policy
// on the served page, and local storage across a restart.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { startWatcher } from './desktop_kit.mjs';
import * as h from './harness.mjs';

let desktop;
let app;

async function mainWindow() {
  const main = await app.window('main');
  assert.ok(main, 'the main window exists');
  return main;
}

async function waitVisible(label, visible) {
  await h.waitFor(`${label} visible=${visible}`, async () => {
    const w = await app.window(label);
    if (!w) return false;
    const g = await h.geometry(desktop, w.xid);
    return w.visible === visible && g.mapped === visible;
  });
}

async function netState(xid) {
  return h.xprop(desktop, xid, '_NET_WM_STATE');
}

describe('the main window', { timeout: 180000 }, () => {
  before(async () => {
    desktop = await h.startDesktop({ station: false });
    // A tray to live in: without one, closing the main window ends the player.
    await startWatcher(desktop);
    app = await h.launch(desktop);
    await app.waitForPage('main');
  });
  after(async () => {
    if (desktop) await h.stopDesktop(desktop);
  });

  it('is undecorated, 1280×800, centred on the 1920×1080 screen, titled and in the taskbar', async () => {
    const main = await mainWindow();
    await waitVisible('main', true);
    const g = await h.geometry(desktop, main.xid);
    assert.deepEqual({ w: g.width, h: g.height }, { w: 1280, h: 800 });
    assert.deepEqual({ x: g.x, y: g.y }, { x: 320, y: 140 });
    // No frame from the window manager: the page draws its own caption.
    const hints = await h.xprop(desktop, main.xid, '_MOTIF_WM_HINTS');
    assert.match(hints, /_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x0, 0x0, 0x0, 0x0/);
    const extents = await h.frameExtents(desktop, main.xid);
    assert.ok(extents === null || extents.every((n) => n === 0), `frame extents ${extents}`);
    const title = await h.xprop(desktop, main.xid, '_NET_WM_NAME');
    assert.match(title, /"Lumra FM — Velasondra - Memorial Radio Station"/);
    const state = await netState(main.xid);
    assert.doesNotMatch(state, /SKIP_TASKBAR|ABOVE/);
    const size = await h.xprop(desktop, main.xid, 'WM_NORMAL_HINTS');
    assert.match(size, /program specified minimum size: 800 by 600/);
  });

  it('renders without GPU compositing on the software GL of the virtual display', async () => {
    const info = await app.request({ op: 'info' });
    const glx = await h.run('sh', ['-c', 'command -v glxinfo >/dev/null && glxinfo -B | grep -i "renderer string" || echo unknown'], {
      env: desktop.env,
    });
    // Xvfb offers Mesa's software rasteriser (or no GL at all).
    assert.ok(!/renderer string/.test(glx) || /llvmpipe|softpipe|swrast/i.test(glx), glx);
    assert.equal(info.acceleration, 'never');
  });

  it('loads the page on both routes from the page origin', async () => {
    const main = await app.eval('main', 'return [location.origin + location.pathname, location.hash, document.readyState]');
    assert.deepEqual(main, ['lumra://localhost/index.html', '', 'complete']);
    await app.eval('main', "await window.__lumraHost.invoke('create_mini_player'); return true");
    await app.waitForPage('mini');
    const mini = await app.eval('mini', 'return [location.origin + location.pathname, location.hash, document.title]');
    assert.deepEqual(mini, ['lumra://localhost/index.html', '#/mini', 'Lumra FM']);
    // The page goes away with its window, so the call is not awaited there.
    await app.eval('mini', "setTimeout(() => window.__lumraHost.invoke('close_mini_player'), 100); return true");
    await h.waitFor('the mini window to go', async () => !(await app.window('mini')));
    await waitVisible('main', true);
  });

  it('does not run an inline script added to the document', async () => {
    const outcome = await app.eval(
      'main',
      `window.__inlineRan = false;
       const violation = new Promise((resolve) =>
         document.addEventListener('securitypolicyviolation', (e) => resolve(e.violatedDirective), { once: true }));
       const s = document.createElement('script');
       s.textContent = 'window.__inlineRan = true';
       document.body.appendChild(s);
       const directive = await Promise.race([violation, new Promise((r) => setTimeout(() => r('none'), 2000))]);
       return { ran: window.__inlineRan, directive };`,
    );
    assert.equal(outcome.ran, false);
    assert.match(outcome.directive, /script-src/);
  });

  it('hides on a close request and keeps the process and its page alive', async () => {
    const main = await mainWindow();
    await h.closeRequest(desktop, main.xid);
    await waitVisible('main', false);
    assert.ok(app.running);
    // The hidden page runs at full speed: it keeps its animation frames and timers.
    const pace = await app.eval(
      'main',
      `let frames = 0, ticks = 0;
       const end = performance.now() + 1000;
       const timer = setInterval(() => ticks++, 20);
       await new Promise((resolve) => {
         const frame = () => { frames++; if (performance.now() < end) requestAnimationFrame(frame); else resolve(); };
         requestAnimationFrame(frame);
         setTimeout(resolve, 2000);
       });
       clearInterval(timer);
       return { frames, ticks, state: document.visibilityState };`,
    );
    assert.equal(pace.state, 'visible');
    assert.ok(pace.frames >= 10, `animation frames in a second: ${pace.frames}`);
    assert.ok(pace.ticks >= 20, `20 ms timer ticks in a second: ${pace.ticks}`);
    // The page's own close button takes the same road.
    await app.eval('main', "return await window.__lumraHost.invoke('window.show')");
    await waitVisible('main', true);
    await app.eval('main', "return await window.__lumraHost.invoke('window.close')");
    await waitVisible('main', false);
    assert.ok(app.running);
  });

  for (const args of [[], ['--hidden']]) {
    it(`a second launch (${args.join(' ') || 'no arguments'}) exits 0 and shows the hidden main window, creating none`, async () => {
      const before = await h.clientList(desktop);
      const main = await mainWindow();
      if (main.visible) {
        await h.closeRequest(desktop, main.xid);
        await waitVisible('main', false);
      }
      const second = await h.launch(desktop, { args, hook: false });
      const { code } = await second.exited;
      assert.equal(code, 0, second.stderr);
      await waitVisible('main', true);
      const afterList = await h.clientList(desktop);
      assert.deepEqual(
        afterList.filter((x) => !before.includes(x)),
        [main.xid].filter((x) => !before.includes(x)),
      );
      assert.equal((await app.windows()).length, 1);
    });
  }

  it('a second launch leaves a minimized main window minimized', async () => {
    const main = await mainWindow();
    await app.eval('main', "await window.__lumraHost.invoke('window.show'); return await window.__lumraHost.invoke('window.minimize')");
    await h.waitFor('minimized', async () => /_NET_WM_STATE_HIDDEN/.test(await netState(main.xid)));
    const second = await h.launch(desktop, { hook: false });
    assert.equal((await second.exited).code, 0);
    // Give the running instance time to act on the hand-over before looking.
    await app.eval('main', 'await new Promise((r) => setTimeout(r, 500)); return true');
    assert.match(await netState(main.xid), /_NET_WM_STATE_HIDDEN/);
    assert.equal(await app.eval('main', "return await window.__lumraHost.invoke('window.is_maximized')"), false);
  });
});

describe('a restart', { timeout: 180000 }, () => {
  let d;
  after(async () => {
    if (d) await h.stopDesktop(d);
  });

  it('keeps the local storage and the store written by the page, and quitting releases the instance', async () => {
    d = await h.startDesktop({ station: false });
    const first = await h.launch(d);
    await first.waitForPage('main');
    const stamp = `kept-${Date.now()}`;
    await first.eval(
      'main',
      `localStorage.setItem('lumrafm_e2e', ${JSON.stringify(stamp)});
       await window.__lumraHost.invoke('store_set', { key: 'e2e', value: ${JSON.stringify(stamp)} });
       return true;`,
    );
    const exit = await first.quit();
    assert.equal(exit.code, 0);
    const storeFile = path.join(d.env.XDG_DATA_HOME, 'org.lumrafm.fm.desktop', 'lumrafm-storage.json');
    assert.equal(JSON.parse(fs.readFileSync(storeFile, 'utf8')).e2e, stamp);

    const second = await h.launch(d);
    await second.waitForPage('main');
    const seen = await second.eval(
      'main',
      "return [localStorage.getItem('lumrafm_e2e'), await window.__lumraHost.invoke('store_get', { key: 'e2e' })]",
    );
    assert.deepEqual(seen, [stamp, stamp]);
    await second.quit();
  });

  it('leaves no stale hold when the instance is killed: the next launch is a first instance', async () => {
    assert.ok(d, 'the desktop of the previous test');
    const first = await h.launch(d);
    await first.waitForPage('main');
    first.child.kill('SIGKILL');
    await first.exited;
    const next = await h.launch(d);
    await next.waitForPage('main');
    assert.deepEqual(
      (await next.windows()).map((w) => [w.label, w.visible]),
      [['main', true]],
    );
    assert.equal((await next.quit()).code, 0);
  });

  it('a launch that meets a first instance on its way out becomes the first instance itself', async () => {
    assert.ok(d, 'the desktop of the previous tests');
    // Owns the name, then ends unanswering at the launch's first call, as a quitting player does.
    const script = path.join(h.root, 'tests/e2e/vanishing_instance.py');
    const leaving = spawn('/usr/bin/python3', [script, 'org.lumrafm.fm.desktop'], { env: d.env, stdio: ['ignore', 'pipe', 'inherit'] });
    d.children.push(leaving);
    let said = '';
    leaving.stdout.on('data', (c) => (said += c));
    await h.waitFor('the leaving instance to own the name', () => said.includes('ready'));
    const next = await h.launch(d);
    await next.waitForPage('main');
    assert.notEqual(leaving.exitCode, null, 'the launch called the leaving instance');
    assert.deepEqual(
      (await next.windows()).map((w) => [w.label, w.visible]),
      [['main', true]],
    );
    assert.equal((await next.quit()).code, 0);
  });
});

describe('a start without a data folder', { timeout: 120000 }, () => {
  let d;
  after(async () => {
    if (d) await h.stopDesktop(d);
  });

  it('ends at once with exit code 1 and "failed to resolve app data dir"', async () => {
    d = await h.startDesktop({ station: false });
    // Relative folders name nothing: neither the variable nor the home folder gives a place.
    const app = await h.launch(d, { hook: false, env: { HOME: 'relative-home', XDG_DATA_HOME: 'relative-data' } });
    assert.deepEqual(await app.exited, { code: 1, signal: null });
    assert.match(app.stderr, /(^|\n)failed to resolve app data dir\n/);
    assert.doesNotMatch(app.stderr, /error while running Lumra FM/);
    assert.equal(app.stdout, '');
  });
});
