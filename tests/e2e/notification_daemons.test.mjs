// A click on a song notification as real notification services draw it: the bubble of Xfce's
// xfce4-notifyd and of dunst, each with its default settings, clicked with the pointer while the
// player plays in the tray. Each reports a click on the bubble in its own way (xfce4-notifyd
// and dunst's left button only close it; its "Show Lumra FM" button and dunst's middle button
// invoke the action); every one of them brings the main window back with the focus.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import * as h from './harness.mjs';
import { startNotificationDaemon } from './desktop_kit.mjs';
import { station } from './station_kit.mjs';

const daemons = [
  {
    name: 'xfce4-notifyd',
    clicks: [
      { what: 'a click on its text', button: '1', at: (b) => [b.x + 24, b.y + 20] },
      // The action's button sits at the foot of the bubble, to the right.
      { what: 'a click on its "Show Lumra FM" button', button: '1', at: (b) => [b.x + b.width - 70, b.y + b.height - 30] },
    ],
  },
  {
    name: 'dunst',
    clicks: [
      { what: 'a left click', button: '1', at: (b) => [b.x + 24, b.y + b.height / 2] },
      { what: 'a middle click', button: '2', at: (b) => [b.x + 24, b.y + b.height / 2] },
    ],
  },
];

for (const { name, clicks } of daemons) {
  describe(`song notifications under ${name}`, { timeout: 180000 }, () => {
    let desktop;
    let daemon;
    let app;
    const page = (script) => app.eval('main', script);
    const focused = () => page("return await window.__lumraHost.invoke('get_window_focus', {});");

    before(async () => {
      desktop = await h.startDesktop();
      daemon = await startNotificationDaemon(desktop, name);
      await station.reset();
      app = await h.launch(desktop);
      await app.waitForPage('main');
      await page('window.__lumraTest.player.getState().play(); return true;');
      await h.waitFor('playing', () => page('return window.__lumraTest.player.getState().isPlaying;'), { timeout: 30000 });
    });
    after(async () => {
      if (app?.running) await app.kill();
      if (desktop) await h.stopDesktop(desktop);
    });

    for (const { what, button, at } of clicks) {
      it(`${what} shows and focuses the main window`, async () => {
        await page("await window.__lumraHost.invoke('window.hide', {}); return true;");
        await h.waitFor('the page hearing the main window went', () => page('return !window.__lumraTest.presence.getState().mainFocused;'));
        await h.waitFor('no bubble left over', async () => (await daemon.bubble()) === null);
        await station.advanceSong();
        await page('await window.__lumraTest.player.getState().fetchNowPlaying(); return true;');
        const bubble = await h.waitFor('the notification on the screen', () => daemon.bubble());
        assert.equal((await app.window('main')).visible, false);
        const [x, y] = at(bubble);
        await h.clickAt(desktop, Math.round(x), Math.round(y), button);
        await h.waitFor('the main window shown', async () => (await app.window('main')).visible);
        await h.waitFor('the main window focused', async () => (await focused()) === 'main');
      });
    }
  });
}
