// The windows' shadow: a frameless window gets one from the toolkit where a compositor runs and
// none where it does not (there it would be a solid border), and its page keeps its size and
// place. Xfce's window manager, with and without its compositor, so that only the compositor
// differs between the two.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import * as h from './harness.mjs';

const windows = [
  // The main window is centred on the 1920×1080 screen: so is its page, shadow or not.
  { label: 'main', size: [1280, 800], place: [320, 140] },
  // Opening the mini player hides the main window, so it comes second.
  { label: 'mini', size: [340, 120], place: null },
];

for (const composited of [true, false]) {
  describe(`the windows ${composited ? 'under a compositor' : 'without a compositor'}`, { timeout: 120000 }, () => {
    let desktop;
    let app;

    before(async () => {
      desktop = await h.startDesktop({ station: false, windowManager: 'xfwm4', compositor: composited });
      app = await h.launch(desktop);
      await app.waitForPage('main');
      assert.equal((await app.request({ op: 'info' })).composited, composited);
    });
    after(async () => {
      if (desktop) await h.stopDesktop(desktop);
    });

    for (const { label, size, place } of windows) {
      it(`${label}: ${composited ? 'a shadow around' : 'no shadow around'} a page of ${size.join('×')}`, async () => {
        if (label === 'mini') {
          await app.eval('main', "await window.__lumraHost.invoke('create_mini_player'); return true");
          await app.waitForPage('mini');
        }
        const w = await app.window(label);
        const g = await h.waitFor(`the ${label} window mapped`, async () => {
          const now = await h.geometry(desktop, w.xid);
          return now.mapped ? now : null;
        });
        assert.deepEqual(await app.eval(label, 'return [window.innerWidth, window.innerHeight]'), size);
        const extents = await h.gtkFrameExtents(desktop, w.xid);
        let page;
        if (composited) {
          assert.ok(extents && extents.every((n) => n > 0), `_GTK_FRAME_EXTENTS ${extents}`);
          // The shadow lies outside the page: the X window is the page and the margin around it.
          const [left, right, top, bottom] = extents;
          assert.deepEqual([g.width, g.height], [size[0] + left + right, size[1] + top + bottom]);
          page = [g.x + left, g.y + top];
        } else {
          assert.equal(extents, null);
          assert.deepEqual([g.width, g.height], size);
          page = [g.x, g.y];
        }
        if (place) assert.deepEqual(page, place);
      });
    }

    it('main: made as small as it goes, the page is 800×600, the shadow outside it', async () => {
      await app.eval('main', "await window.__lumraHost.invoke('close_mini_player'); return true");
      const w = await app.window('main');
      await h.waitFor('the main window mapped', async () => (await h.geometry(desktop, w.xid)).mapped);
      // Far below the minimum, as a drag of the window's edge asks the window manager.
      await h.run('xdotool', ['windowsize', String(w.xid), '400', '300'], { env: desktop.env });
      const inner = await h.waitFor('the page shrunk', async () => {
        const now = await app.eval('main', 'return [window.innerWidth, window.innerHeight]');
        return now[0] < 1280 ? now : null;
      });
      assert.deepEqual(inner, [800, 600]);
      const [left, right, top, bottom] = (await h.gtkFrameExtents(desktop, w.xid)) ?? [0, 0, 0, 0];
      const g = await h.geometry(desktop, w.xid);
      assert.deepEqual([g.width, g.height], [800 + left + right, 600 + top + bottom]);
    });
  });
}
