// What the station's framed pages, and the page itself, can make the engine do on its own:
// nothing. A hostile page from the local station, shown in the schedule and history frames,
// asks for downloads (a name that exists in the download folder, and an endless one), opens
// script dialogs and the print window, navigates the top window and meets a right click. The
// download folder stays as it was, no dialog or print window appears, the main document and
// the stream stay as they are, and no menu opens but Copy over selected text.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, afterEach, before, describe, it } from 'node:test';

import * as h from './harness.mjs';
import { popupMenuShown, xdotool } from './desktop_kit.mjs';
import { station } from './station_kit.mjs';
import { screenRect, setPlaying, showTab, startApp } from './views_kit.mjs';

const NOW = '/api/nowplaying/lumra-fm';
const MAIN = 'lumra://localhost/index.html';
const FILE = 'station-file.txt';
const OWN_TEXT = "the listener's own notes\n";

let desktop;
let app;
let downloads;
let homeBefore;

// The document the test marks at start: the same one throughout, or the page was reset.
const SAME_DOCUMENT = 'return { href: location.href, same: window.__framesTest === true }';

function listTree(dir) {
  const out = [];
  for (const name of fs.readdirSync(dir)) {
    const full = path.join(dir, name);
    const stat = fs.lstatSync(full);
    out.push(`${path.relative(desktop.env.HOME, full)} ${stat.isDirectory() ? 'dir' : stat.size}`);
  }
  return out.sort();
}

// The home folder's own entries and the download folder's, with their sizes.
function homeState() {
  return [...listTree(desktop.env.HOME), ...listTree(downloads)];
}

/** The hostile page's reports of this round, as [act, result]. */
async function marks(since) {
  return (await station.requests('/hostile/mark'))
    .filter((r) => r.at >= since)
    .map((r) => {
      const q = new URLSearchParams(r.query);
      return [q.get('act'), q.get('result')];
    });
}

async function control(action, body) {
  const response = await fetch(`${h.stationBase}/__control/${action}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  assert.equal(response.status, 200, await response.text());
}

/** Shows the tab with the hostile page doing `acts` in its frame; resolves with its reports. */
async function hostileIn(tab, hostile) {
  const since = new Date().toISOString();
  await control('embed', { hostile: { file: FILE, ...hostile } });
  await showTab(app, 'home');
  await showTab(app, tab);
  return h.waitFor(
    `the hostile page in the ${tab} frame to finish ${hostile.acts}`,
    async () => {
      const seen = await marks(since);
      return seen.some(([act, result]) => act === 'page' && result === 'done') ? seen : null;
    },
    { timeout: 30000 },
  );
}

/**
 * The hostile page in a frame the test adds to the main page without a sandbox: what the host
 * alone refuses. Resolves with its reports once it is done.
 */
async function hostileUnsandboxed({ acts, top = '' }) {
  const since = new Date().toISOString();
  const query = new URLSearchParams({ acts: acts.join(','), file: FILE, ...(top ? { top } : {}) });
  await app.eval(
    'main',
    `const f = document.createElement('iframe');
     f.dataset.framesTest = '1';
     f.src = ${JSON.stringify(`${h.stationBase}/hostile/page?${query}`)};
     document.body.appendChild(f);
     return true;`,
  );
  return h.waitFor(`the unsandboxed hostile page to finish ${acts}`, async () => {
    const seen = await marks(since);
    return seen.some(([act, result]) => act === 'page' && result === 'done') ? seen : null;
  });
}

const removeUnsandboxed = () =>
  app.eval('main', `document.querySelectorAll('[data-frames-test]').forEach((f) => f.remove()); return true;`);

/** The station's endless attachments so far: bytes sent and whether the client left. */
async function endlessSent() {
  return /** @type {any} */ (await (await fetch(`${h.stationBase}/__control/state`)).json()).endless;
}

/** The loudest sample the sound server plays in about half a second (0 to 32767). */
function soundPeak() {
  return new Promise((resolve, reject) => {
    const child = spawn('parec', ['-d', 'null.monitor', '--raw', '--format=s16le', '--channels=1', '--rate=8000'], {
      env: desktop.env,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let bytes = Buffer.alloc(0);
    const timer = setTimeout(() => child.kill(), 10000);
    child.stdout.on('data', (c) => {
      bytes = Buffer.concat([bytes, c]);
      if (bytes.length >= 8000) child.kill();
    });
    child.on('error', reject);
    child.on('exit', () => {
      clearTimeout(timer);
      let peak = 0;
      for (let i = 0; i + 1 < bytes.length; i += 2) peak = Math.max(peak, Math.abs(bytes.readInt16LE(i)));
      resolve(peak);
    });
  });
}

/** The player still plays the same stream: its page says so and the sound server hears it. */
async function stillPlaying() {
  assert.equal(await app.eval('main', 'return window.__lumraTest.player.getState().isPlaying'), true);
  await h.waitFor('sound at the sink', async () => (await soundPeak()) > 300, { timeout: 15000, interval: 200 });
}

async function unchanged() {
  assert.deepEqual(await app.eval('main', SAME_DOCUMENT), { href: MAIN, same: true });
  await stillPlaying();
}

/** The player's accessibility tree: [role, name, states] per object. */
async function a11yTree() {
  const script = path.join(h.root, 'tests/e2e/a11y_tree.py');
  return JSON.parse(await h.run('/usr/bin/python3', [script, 'lumra-fm'], { env: desktop.env, timeout: 60000 }));
}

describe("the station's frames and the engine's defaults", { timeout: 600000 }, () => {
  before(async () => {
    desktop = await h.startDesktop();
    downloads = path.join(desktop.env.HOME, 'Downloads');
    fs.mkdirSync(downloads, { recursive: true });
    fs.writeFileSync(path.join(downloads, FILE), OWN_TEXT);
    fs.mkdirSync(desktop.env.XDG_CONFIG_HOME, { recursive: true });
    fs.writeFileSync(path.join(desktop.env.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
    // The history stays empty, so the history tab shows the station's page in its frame.
    await station.fault(NOW, { kind: 'status', status: 503 });
    app = await startApp(desktop, { env: { NO_AT_BRIDGE: '0' } });
    await setPlaying(app, true);
    await app.eval('main', 'window.__framesTest = true; return true');
    await stillPlaying();
    homeBefore = homeState();
  });
  after(async () => {
    if (desktop) await h.stopDesktop(desktop);
  });
  afterEach(async () => {
    await control('embed', { hostile: null });
    await showTab(app, 'home');
  });

  it('saves nothing a framed page asks for: the file in the download folder stays, nothing new appears', async () => {
    const acts = ['download', 'download-link', 'download-endless'];
    for (const where of ['schedule', 'history', 'a frame without a sandbox']) {
      const earlier = (await endlessSent()).length;
      const seen = where.includes('sandbox') ? await hostileUnsandboxed({ acts }) : await hostileIn(where, { acts });
      for (const act of acts) {
        const results = seen.filter(([a]) => a === act).map(([, r]) => r);
        assert.ok(results.includes('start') && results.some((r) => r !== 'start'), `${where}: ${act} ran: ${JSON.stringify(seen)}`);
      }
      // The endless answer is let go of, not written on and on.
      await h
        .waitFor(`the endless download in ${where} let go of`, async () => {
          const endless = (await endlessSent()).slice(earlier);
          return endless.length > 0 && endless.every((e) => e.closed);
        })
        .catch(async (error) => {
          // No request at all is as good: the engine refused the attachment before asking.
          if ((await endlessSent()).length > earlier) throw error;
        });
      await h.holdsFor(
        `the download folder and the home folder as they were (${where})`,
        async () => {
          assert.deepEqual(homeState(), homeBefore);
          return fs.readFileSync(path.join(downloads, FILE), 'utf8') === OWN_TEXT;
        },
        2000,
      );
      await removeUnsandboxed();
      await unchanged();
    }
  });

  it('shows no script dialog or print window, from a frame or from the page', async () => {
    const clientsBefore = await h.clientList(desktop);
    const seen = await hostileIn('history', { acts: ['alert', 'confirm', 'prompt', 'print'] });
    // Each call came back at once, as a dismissed dialog answers.
    const answers = Object.fromEntries(seen.filter(([a, r]) => a !== 'page' && r !== 'start'));
    assert.deepEqual(answers, { alert: 'undefined', confirm: 'false', prompt: 'null', print: 'undefined' });
    const own = await app.eval(
      'main',
      `return [String(alert('from the page')), String(confirm('from the page?')),
               String(prompt('from the page', 'default')), String(print())];`,
      { timeout: 10000 },
    );
    assert.deepEqual(own, ['undefined', 'false', 'null', 'undefined']);
    assert.deepEqual(await h.clientList(desktop), clientsBefore, 'no new window (the print window is one)');
    const texts = ['Lumra FM needs your attention', 'Reset the player?', 'Your password, please', 'from the page', 'Print'];
    const shown = (await a11yTree()).filter(([, name]) => texts.some((t) => name.includes(t)));
    assert.deepEqual(shown, [], 'nothing of a dialog in the accessibility tree');
    await unchanged();
  });

  describe('navigations of the top window that a frame starts are refused', () => {
    const targets = [
      ['the page with a query', `${MAIN}?from=frame`],
      ['the page with another route', `${MAIN}#/mini`],
      ['the station', `${h.stationBase}/hostile/page?acts=alert`],
    ];
    for (const [name, top] of targets) {
      it(`from the sandboxed schedule frame: ${name}`, async () => {
        const seen = await hostileIn('schedule', { acts: ['top'], top });
        assert.ok(
          seen.some(([a, r]) => a === 'top' && r !== 'start'),
          JSON.stringify(seen),
        );
        await h.holdsFor(
          `the main document after a frame asked for ${top}`,
          async () => {
            const now = await app.eval('main', SAME_DOCUMENT).catch(() => null);
            return now?.href === MAIN && now.same === true;
          },
          1500,
        );
        await unchanged();
      });
    }

    // The host's own rule, without the frame's sandbox: a frame of the station that the
    // engine lets navigate the top window (the page's own address is its own site) still
    // cannot.
    for (const [name, top] of targets.slice(0, 2)) {
      it(`from a frame without a sandbox: ${name}`, async () => {
        const seen = await hostileUnsandboxed({ acts: ['top'], top });
        assert.ok(
          seen.some(([a, r]) => a === 'top' && r !== 'start'),
          JSON.stringify(seen),
        );
        await h.holdsFor(
          `the main document after an unsandboxed frame asked for ${top}`,
          async () => {
            const now = await app.eval('main', SAME_DOCUMENT).catch(() => null);
            return now?.href === MAIN && now.same === true;
          },
          1500,
        );
        await removeUnsandboxed();
        await unchanged();
      });
    }
  });

  it('opens no context menu on a right click, and only Copy over selected text', async () => {
    // Text selected inside the station's frame (its documents only; the page is left alone).
    await app.request({
      op: 'frame_script',
      script: `if (location.origin !== 'lumra://localhost') {
        const line = document.getElementById('selectable');
        if (line) getSelection().selectAllChildren(line);
      }`,
    });
    await hostileIn('schedule', { acts: ['open'] });
    const frame = await screenRect(desktop, app, 'main', 'iframe');
    const menuItems = async () =>
      (await a11yTree()).filter(([role, , states]) => role === 'menu item' && states.includes('showing')).map(([, name]) => name);

    // Over the selected line: a menu, which is also the sign that a right click opens one here.
    await h.clickAt(desktop, frame.x + 40, frame.y + 16 + 20, '3');
    await h.waitFor('the menu over the selection', () => popupMenuShown(desktop), { timeout: 10000 });
    assert.deepEqual(await menuItems(), ['Copy']);
    await xdotool(desktop, 'key', 'Escape');
    await h.waitFor('the menu gone', async () => !(await popupMenuShown(desktop)));

    const title = await screenRect(desktop, app, 'main', '[data-testid="schedule-view"] h1');
    for (const [where, x, y] of /** @type {[string, number, number][]} */ ([
      ['in the frame, off the selection', frame.x + frame.width / 2, frame.y + frame.height - 20],
      ['on the page', title.x + 5, title.y + title.height / 2],
    ])) {
      await h.clickAt(desktop, Math.round(x), Math.round(y), '3');
      await h.holdsFor(`no menu ${where}`, async () => !(await popupMenuShown(desktop)), 1500);
    }
    await unchanged();
  });
});
