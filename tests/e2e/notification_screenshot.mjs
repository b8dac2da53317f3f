// A picture of one of the player's song notifications as a real notification daemon (dunst)
// draws it: the program under a private desktop, playing the local station with its main window
// hidden in the tray, and a new song on air. Usage: node tests/e2e/notification_screenshot.mjs [dir]
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import * as h from './harness.mjs';
import { inPage, play } from './screenshots.mjs';
import { station } from './station_kit.mjs';

const out = path.resolve(process.argv[2] ?? path.join(h.root, 'docs/screenshots'));

// Large enough to read, in the page's own type face where the system has it.
const DUNSTRC = `[global]
    font = DejaVu Sans 11
    width = 420
    origin = top-right
    offset = 24x24
    padding = 12
    horizontal_padding = 12
    text_icon_padding = 14
    frame_width = 1
    frame_color = "#C45E1A"
    corner_radius = 8
    min_icon_size = 72
    max_icon_size = 72
    icon_position = left
    format = "<b>%s</b>\\n%b\\n<small>%a</small>"
    markup = full
    # dunst marks a notification that has actions with "(A)"; the click is the only one here.
    show_indicators = no
[urgency_normal]
    background = "#1B1412"
    foreground = "#F3E9DF"
    timeout = 0
`;

function run(command, args, env) {
  return new Promise((resolve, reject) =>
    execFile(command, args, { env, encoding: 'utf8' }, (error, stdout) => (error ? reject(error) : resolve(stdout))),
  );
}

async function main() {
  fs.mkdirSync(out, { recursive: true });
  const desktop = await h.startDesktop();
  try {
    const config = path.join(desktop.dir, 'dunstrc');
    fs.writeFileSync(config, DUNSTRC);
    const dunst = spawn('dunst', ['-config', config], { env: desktop.env, stdio: 'ignore' });
    desktop.children.push(dunst);
    await h.waitFor('the notification daemon', async () =>
      (
        await run(
          'gdbus',
          [
            'call',
            '--session',
            '--dest',
            'org.freedesktop.DBus',
            '--object-path',
            '/org/freedesktop/DBus',
            '--method',
            'org.freedesktop.DBus.NameHasOwner',
            'org.freedesktop.Notifications',
          ],
          desktop.env,
        )
      ).includes('true'),
    );

    await station.reset();
    const app = await h.launch(desktop);
    await app.waitForPage('main');
    await h.waitFor('now playing', () => inPage(app, 'main', 'return t.player.getState().nowPlaying !== null;'));
    await play(app);
    await app.eval('main', "await window.__lumraHost.invoke('window.hide', {}); return true;");
    await h.waitFor('the main window in the tray', () => inPage(app, 'main', 'return !t.presence.getState().mainFocused;'));
    await station.playSong({
      title: 'Karaniya Metta Sutta',
      artist: 'Lumra Chanting Circle',
      album: 'Loving Kindness',
      art: 'metta-sutta',
    });
    await inPage(app, 'main', 'await t.player.getState().fetchNowPlaying(); return true;');

    const id = await h.waitFor(
      'the notification on screen',
      async () =>
        (await run('xdotool', ['search', '--onlyvisible', '--class', 'Dunst'], desktop.env).catch(() => '')).trim().split('\n')[0] || null,
    );
    await sleep(1000);
    const g = await h.geometry(desktop, Number(id));
    // A margin of the desktop around the bubble.
    const margin = 16;
    const crop = `${g.width + 2 * margin}x${g.height + 2 * margin}+${Math.max(0, g.x - margin)}+${Math.max(0, g.y - margin)}`;
    const file = path.join(out, 'notification.png');
    await run('import', ['-window', 'root', '-crop', crop, '+repage', file], desktop.env);
    console.log(`${file} (${g.width}×${g.height} and a ${margin} px margin)`);
    await app.quit();
  } finally {
    await h.stopDesktop(desktop);
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
