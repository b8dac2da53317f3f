// The mini player opens where the listener left it: after a close and reopen, after a restart,
// and put back onto the screen when the place kept is off it; the first time, and with a kept
// place that is damaged, where the window manager puts it.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import * as h from './harness.mjs';

const SCREEN = [1920, 1080];

// Under Xfce's compositing window manager the window has a shadow around it, drawn by the
// toolkit in a margin of the window: the place is the page's in both.
for (const setup of [{ windowManager: 'openbox' }, { windowManager: 'xfwm4', compositor: true }]) {
  describe(`where the mini player opens (${setup.windowManager}${setup.compositor ? ', composited' : ''})`, { timeout: 180000 }, () => {
    let desktop;
    let app;
    let file;
    let first;

    before(async () => {
      desktop = await h.startDesktop({ station: false, ...setup });
      file = path.join(desktop.env.XDG_DATA_HOME, 'org.lumrafm.fm.desktop', 'mini-player-place.json');
      app = await h.launch(desktop);
      await app.waitForPage('main');
    });
    after(async () => {
      if (app?.running) await app.kill();
      if (desktop) await h.stopDesktop(desktop);
    });

    /** Where the page of a window lies on the screen: its X window less the shadow's margin. */
    async function page(xid) {
      const g = await h.geometry(desktop, xid);
      const [left, right, top, bottom] = (await h.gtkFrameExtents(desktop, xid)) ?? [0, 0, 0, 0];
      return { xid, mapped: g.mapped, x: g.x + left, y: g.y + top, width: g.width - left - right, height: g.height - top - bottom };
    }

    /** Opens the mini player and resolves with its page's place on the screen once mapped. */
    async function open() {
      await app.eval('main', "await window.__lumraHost.invoke('create_mini_player'); return true");
      await app.waitForPage('mini');
      const w = await app.window('mini');
      return h.waitFor('the mini window mapped', async () => {
        const p = await page(w.xid);
        return p.mapped ? p : null;
      });
    }
    async function close() {
      await app.eval('main', "await window.__lumraHost.invoke('close_mini_player'); return true");
      await h.waitFor('the mini window gone', async () => (await app.windows()).every((w) => w.label !== 'mini'));
    }
    async function restart() {
      assert.deepEqual(await app.quit(), { code: 0, signal: null });
      app = await h.launch(desktop);
      await app.waitForPage('main');
    }
    const onScreen = (g) => g.x >= 0 && g.y >= 0 && g.x + g.width <= SCREEN[0] && g.y + g.height <= SCREEN[1];

    it('the first time where the window manager puts it', async () => {
      assert.equal(fs.existsSync(file), false);
      first = await open();
      assert.ok(onScreen(first), JSON.stringify(first));
      await close();
    });

    it('dragged to a corner, it opens there again, also after a restart', async () => {
      const moved = await open();
      const corner = [SCREEN[0] - moved.width - 10, SCREEN[1] - moved.height - 10];
      const margin = (await h.gtkFrameExtents(desktop, moved.xid)) ?? [0, 0, 0, 0];
      const to = [corner[0] - margin[0], corner[1] - margin[2]];
      await h.run('xdotool', ['windowmove', String(moved.xid), ...to.map(String)], { env: desktop.env });
      await h.waitFor('the window in the corner', async () => {
        const p = await page(moved.xid);
        return p.x === corner[0] && p.y === corner[1];
      });
      await close();
      assert.deepEqual(Object.values(JSON.parse(fs.readFileSync(file, 'utf8'))).length, 2);

      const again = await open();
      assert.deepEqual([again.x, again.y], corner);
      await close();

      await restart();
      const restarted = await open();
      assert.deepEqual([restarted.x, restarted.y], corner);
      await close();
    });

    it('a place off every screen is put back onto the screen, at the nearest edge', async () => {
      await app.quit();
      fs.writeFileSync(file, JSON.stringify({ x: 6000, y: 300 }));
      app = await h.launch(desktop);
      await app.waitForPage('main');
      const g = await open();
      assert.ok(onScreen(g), JSON.stringify(g));
      assert.deepEqual([g.x + g.width, g.y], [SCREEN[0], 300]);
      await close();
    });

    it('a damaged file is no place: the window manager puts it, and the player goes on', async () => {
      await app.quit();
      fs.writeFileSync(file, '{"x": "left", ');
      app = await h.launch(desktop);
      await app.waitForPage('main');
      const g = await open();
      assert.deepEqual([g.x, g.y], [first.x, first.y]);
      await close();
      assert.ok(app.running);
    });
  });
}
