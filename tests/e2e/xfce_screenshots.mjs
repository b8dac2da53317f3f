// Pictures of the player on an Xfce desktop: Xfce's compositing window manager, its panel with
// the notification area holding the tray icon, and its notification service. The song
// notification (a Sinhala title, drawn in the desktop's face), the tray icon with the menu a
// click opens, and the mini player where the listener left it, above the panel.
// Usage: node tests/e2e/xfce_screenshots.mjs [dir]
import fs from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import * as h from './harness.mjs';
import { popupMenuShown, startNotificationDaemon, startXfcePanel, xdotool } from './desktop_kit.mjs';
import { inPage, openMini, play } from './screenshots.mjs';
import { station } from './station_kit.mjs';

const out = path.resolve(process.argv[2] ?? path.join(h.root, 'docs/screenshots'));

async function crop(desktop, file, x, y, width, height) {
  const left = Math.max(0, Math.round(x));
  const top = Math.max(0, Math.round(y));
  const target = path.join(out, file);
  await h.run('import', ['-window', 'root', '-crop', `${Math.round(width)}x${Math.round(height)}+${left}+${top}`, '+repage', target], {
    env: desktop.env,
  });
  console.log(target);
}

async function main() {
  fs.mkdirSync(out, { recursive: true });
  const desktop = await h.startDesktop({ windowManager: 'xfwm4', compositor: true });
  try {
    const panel = await startXfcePanel(desktop);
    const notifyd = await startNotificationDaemon(desktop, 'xfce4-notifyd');
    await station.reset();
    const app = await h.launch(desktop);
    await app.waitForPage('main');
    await h.waitFor('now playing', () => inPage(app, 'main', 'return t.player.getState().nowPlaying !== null;'));
    await play(app);
    await app.eval('main', "await window.__lumraHost.invoke('window.hide', {}); return true;");
    await h.waitFor('the main window in the tray', () => inPage(app, 'main', 'return !t.presence.getState().mainFocused;'));

    await station.playSong({ title: 'ශ්‍රී බුද්ධ වන්දනා', artist: 'Lumra Chanting Circle', album: 'Morning Offering', art: 'metta-sutta' });
    await inPage(app, 'main', 'await t.player.getState().fetchNowPlaying(); return true;');
    const bubble = await h.waitFor('the notification on the screen', () => notifyd.bubble());
    await sleep(1000); // its fade-in
    await crop(desktop, 'xfce-notification.png', bubble.x - 16, bubble.y - 16, bubble.width + 32, bubble.height + 32);
    await xdotool(desktop, 'mousemove', String(bubble.x + 20), String(bubble.y + 20));
    await xdotool(desktop, 'click', '1');
    await h.waitFor('the main window back', async () => (await app.window('main')).visible);
    await app.eval('main', "await window.__lumraHost.invoke('window.hide', {}); return true;");

    const [x, y] = await panel.icon();
    await h.clickAt(desktop, x, y);
    await h.waitFor('the menu', () => popupMenuShown(desktop));
    await sleep(500);
    const bar = await panel.window();
    await crop(desktop, 'xfce-tray.png', 0, bar.y - 120, 360, bar.height + 120);
    await xdotool(desktop, 'key', 'Escape');
    await h.waitFor('the menu closed', async () => !(await popupMenuShown(desktop)));

    await openMini(app);
    const mini = await app.window('mini');
    const [left, , top] = (await h.gtkFrameExtents(desktop, mini.xid)) ?? [0, 0, 0, 0];
    // Dragged to the corner above the panel, where the listener leaves it.
    const place = [1920 - 340 - 24, bar.y - 120 - 24];
    await xdotool(desktop, 'windowmove', String(mini.xid), String(place[0] - left), String(place[1] - top));
    await h.waitFor('the mini player in the corner', async () => {
      const g = await h.geometry(desktop, mini.xid);
      return g.x + left === place[0] && g.y + top === place[1];
    });
    await sleep(1500); // a few frames of the spectrum
    await crop(desktop, 'xfce-mini.png', 1920 - 560, bar.y - 260, 560, 260 + bar.height);
    await app.quit();
  } finally {
    await h.stopDesktop(desktop);
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
