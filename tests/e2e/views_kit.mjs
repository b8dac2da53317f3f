// Helpers of the views' end-to-end tests: starting the player, its play state, tab switches
// and a stand-in default browser.
import fs from 'node:fs';
import path from 'node:path';
import { geometry, launch, run, waitFor } from './harness.mjs';
import { service } from './station_kit.mjs';

export const PROMOTIONS_PATH = '/promotion/ads.json';

/** Chooses a tab the way the sidebar does, through the page's preferences store. */
export function showTab(app, tab) {
  return app.eval('main', `window.__lumraTest.ui.getState().setActiveTab(${JSON.stringify(tab)}); return true;`);
}

/** Starts the player and waits for its main page with the player bar in it. */
export async function startApp(desktop, options) {
  const app = await launch(desktop, options);
  await app.waitForPage('main');
  await waitFor('the player bar', () => app.eval('main', 'return document.querySelector(\'[data-testid="play"]\') !== null'));
  return app;
}

/** The icon the player bar's play button shows: "play", "pause" or "loader". */
export function playIcon(app) {
  return app.eval('main', 'return document.querySelector(\'[data-testid="play"]\')?.dataset.icon ?? null');
}

/** Starts or stops playback through the player's store and waits for the state. */
export async function setPlaying(app, playing) {
  const player = 'window.__lumraTest.player.getState()';
  await app.eval('main', `if (${player}.isPlaying !== ${playing}) ${player}.togglePlay(); return true;`);
  await waitFor(`isPlaying ${playing}`, () => app.eval('main', `return ${player}.isPlaying === ${playing};`), { timeout: 30000 });
}

/** A stand-in default browser that writes down every address it is given. */
export function installRecordingBrowser(desktop) {
  const opened = path.join(desktop.dir, 'opened.txt');
  const apps = path.join(desktop.env.XDG_DATA_HOME, 'applications');
  fs.mkdirSync(apps, { recursive: true });
  const script = path.join(desktop.dir, 'record-url');
  fs.writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
  fs.writeFileSync(
    path.join(apps, 'e2e-views-recorder.desktop'),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${script} %u\n` + 'MimeType=x-scheme-handler/http;x-scheme-handler/https;\n',
  );
  fs.mkdirSync(desktop.env.XDG_CONFIG_HOME, { recursive: true });
  fs.writeFileSync(
    path.join(desktop.env.XDG_CONFIG_HOME, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=e2e-views-recorder.desktop\nx-scheme-handler/https=e2e-views-recorder.desktop\n',
  );
  return () => (fs.existsSync(opened) ? fs.readFileSync(opened, 'utf8').split('\n').filter(Boolean) : []);
}

/** Waits until the service has seen `count` promotions requests in all. */
export function promotionsRequested(count) {
  return waitFor(`${count} promotions requests`, async () => (await service.requests(PROMOTIONS_PATH)).length >= count);
}

/** The element's place on the screen, in screen pixels, from the page and the window's geometry. */
export async function screenRect(desktop, app, label, selector) {
  const rect = await app.eval(
    label,
    `const el = document.querySelector(${JSON.stringify(selector)});
     if (!el) return null;
     const r = el.getBoundingClientRect();
     return { x: r.left, y: r.top, width: r.width, height: r.height, ratio: window.devicePixelRatio };`,
  );
  if (!rect) throw new Error(`nothing matches ${selector}`);
  const w = await app.window(label);
  const g = await geometry(desktop, w.xid);
  return {
    x: Math.round(g.x + rect.x * rect.ratio),
    y: Math.round(g.y + rect.y * rect.ratio),
    width: Math.round(rect.width * rect.ratio),
    height: Math.round(rect.height * rect.ratio),
  };
}

/** The screen's pixels (RGB, row by row) where the element is, as the X server shows them. */
export async function grabElement(desktop, app, label, selector) {
  const r = await screenRect(desktop, app, label, selector);
  const crop = `${r.width}x${r.height}+${r.x}+${r.y}`;
  return run('import', ['-window', 'root', '-crop', crop, '+repage', '-depth', '8', 'rgb:-'], {
    env: desktop.env,
    encoding: 'buffer',
    maxBuffer: 64 * 1024 * 1024,
  });
}

/**
 * The mean brightness (0 black to 1 white) of the screen under an element of the main page,
 * inset by a few pixels from its edges: what the listener sees there, frames of other sites
 * included.
 */
export async function screenBrightness(desktop, app, selector) {
  const r = await screenRect(desktop, app, 'main', selector);
  const inset = 4;
  const crop = `${r.width - 2 * inset}x${r.height - 2 * inset}+${r.x + inset}+${r.y + inset}`;
  const file = path.join(desktop.dir, 'brightness.png');
  await run('import', ['-window', 'root', '-crop', crop, '+repage', file], { env: desktop.env });
  return Number(await run('convert', [file, '-colorspace', 'Gray', '-format', '%[fx:mean]', 'info:'], { env: desktop.env }));
}
