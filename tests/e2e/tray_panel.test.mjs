// The tray icon in Xfce's panel (xfce4-panel's notification area, a StatusNotifierItem host),
// clicked with the pointer as a listener clicks it: a double click shows and focuses the hidden
// main window; a left click opens the menu (the player's own, as the panel sends Activate and
// opens none) and a right click the panel's copy of it; a single click shows no window.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';

import * as h from './harness.mjs';
import { popupMenuShown, startXfcePanel, xdotool } from './desktop_kit.mjs';

describe('the tray icon in xfce4-panel', { timeout: 180000 }, () => {
  let desktop;
  let panel;
  let app;
  const focused = () => app.eval('main', "return await window.__lumraHost.invoke('get_window_focus', {});");
  const mainShown = async () => (await app.window('main')).visible;

  before(async () => {
    desktop = await h.startDesktop({ station: false });
    panel = await startXfcePanel(desktop);
    app = await h.launch(desktop);
    await app.waitForPage('main');
  });
  after(async () => {
    if (app?.running) await app.kill();
    if (desktop) await h.stopDesktop(desktop);
  });
  beforeEach(async () => {
    await app.eval('main', "await window.__lumraHost.invoke('window.hide', {}); return true;");
    await h.waitFor('the main window hidden', async () => !(await mainShown()));
    await h.waitFor('no menu open', async () => !(await popupMenuShown(desktop)));
  });

  it('a double click shows and focuses the hidden main window, and opens no menu', async () => {
    const [x, y] = await panel.icon();
    await h.clickAt(desktop, x, y);
    await xdotool(desktop, 'click', '1');
    await h.waitFor('the main window shown', mainShown);
    await h.waitFor('the main window focused', async () => (await focused()) === 'main');
    await h.holdsFor('no menu', async () => !(await popupMenuShown(desktop)), 1000, { interval: 200 });
  });

  it('a left click opens the menu and leaves the window hidden; its first entry shows it', async () => {
    const [x, y] = await panel.icon();
    await h.clickAt(desktop, x, y);
    await h.waitFor('the menu', () => popupMenuShown(desktop));
    assert.equal(await mainShown(), false);
    // "Show Lumra FM", the first entry, from the keyboard the menu holds.
    await xdotool(desktop, 'key', 'Down', 'Return');
    await h.waitFor('the main window shown', mainShown);
    await h.waitFor('the main window focused', async () => (await focused()) === 'main');
  });

  it("a right click opens the panel's menu and shows no window", async () => {
    const [x, y] = await panel.icon();
    await h.clickAt(desktop, x, y, '3');
    await h.waitFor('the menu', () => popupMenuShown(desktop));
    await h.holdsFor('the main window hidden', async () => !(await mainShown()), 1000, { interval: 200 });
    await xdotool(desktop, 'key', 'Escape');
  });
});
