// Links and windows the page asks for go to the desktop's default handler (a recording
// stand-in browser here), never into a web view; drag regions move the window.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import fs from 'node:fs';
import path from 'node:path';

import * as h from './harness.mjs';
import { family, processKind } from './proc_stats.mjs';

let desktop;
let app;
let opened;

const readOpened = () => (fs.existsSync(opened) ? fs.readFileSync(opened, 'utf8').split('\n').filter(Boolean) : []);

// A stand-in default browser and mail program that only writes down what it was given.
function installRecordingHandler() {
  opened = path.join(desktop.dir, 'opened.txt');
  const apps = path.join(desktop.env.XDG_DATA_HOME, 'applications');
  fs.mkdirSync(apps, { recursive: true });
  const script = path.join(desktop.dir, 'record-url');
  // It also writes down what of the player's environment it was given: the session bus and the
  // player's icon at the sound server.
  fs.writeFileSync(
    script,
    `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n` +
      `printf '%s bus=%s icon=%s\\n' "$1" "\${DBUS_SESSION_BUS_ADDRESS-unset}" "$(env | grep -c '^PULSE_PROP_application.icon_name=')" >> '${opened}.env'\n`,
    { mode: 0o755 },
  );
  fs.writeFileSync(
    path.join(apps, 'e2e-recorder.desktop'),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${script} %u\n` +
      'MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;x-scheme-handler/tel;\n',
  );
  fs.mkdirSync(desktop.env.XDG_CONFIG_HOME, { recursive: true });
  fs.writeFileSync(
    path.join(desktop.env.XDG_CONFIG_HOME, 'mimeapps.list'),
    '[Default Applications]\n' +
      ['http', 'https', 'mailto', 'tel'].map((s) => `x-scheme-handler/${s}=e2e-recorder.desktop\n`).join(''),
  );
}

/** Clicks a target=_blank link made in the page and waits for the handler to have it. */
async function openFromPage(url) {
  await app.eval(
    'main',
    `const a = document.createElement('a');
     a.href = ${JSON.stringify(url)}; a.target = '_blank';
     document.body.appendChild(a); a.click(); a.remove();
     return true;`,
  );
  await h.waitFor(`${url} opened`, () => readOpened().includes(url));
}

// A drag strip across the page's top left corner, optionally with a button over its middle
// (at 200, 20 from the window's corner) that counts its clicks.
const addDragStrip = ({ withButton }) =>
  app.eval(
    'main',
    `const bar = document.createElement('div');
     bar.setAttribute('data-drag-region', '');
     bar.id = 'e2e-drag';
     bar.style.cssText = 'position:fixed;left:0;top:0;width:400px;height:40px;z-index:2147483647;background:#f0f';
     if (${withButton}) {
       const button = document.createElement('button');
       button.style.cssText = 'position:absolute;left:150px;top:5px;width:100px;height:30px';
       window.__e2eClicks = 0;
       button.addEventListener('click', () => { window.__e2eClicks += 1; });
       bar.appendChild(button);
     }
     document.body.appendChild(bar);
     return true;`,
  );

describe('links and drag regions', { timeout: 200000 }, () => {
  before(async () => {
    desktop = await h.startDesktop();
    installRecordingHandler();
    app = await h.launch(desktop);
    await app.waitForPage('main');
  });
  after(async () => {
    if (desktop) await h.stopDesktop(desktop);
  });

  it('gives an opened program the session bus and sound identity as the player found them', async () => {
    const url = 'https://example.invalid/environment';
    await openFromPage(url);
    const env = (await h.waitFor('the handler\'s environment', () =>
      fs.existsSync(`${opened}.env`) && fs.readFileSync(`${opened}.env`, 'utf8').split('\n').find((l) => l.startsWith(`${url} `)),
    )).slice(url.length + 1);
    assert.equal(env, `bus=${desktop.env.DBUS_SESSION_BUS_ADDRESS} icon=0`);
    // while the player's own web process is kept off the bus and names the player's icon
    const web = family(app.child.pid).find((pid) => processKind(pid) === 'web');
    const environ = fs.readFileSync(`/proc/${web}/environ`, 'utf8').split('\0');
    assert.ok(environ.includes('DBUS_SESSION_BUS_ADDRESS=disabled:'), 'the web process has no bus');
    assert.ok(environ.includes('PULSE_PROP_application.icon_name=org.lumrafm.fm.desktop'));
  });

  it('hands target=_blank links and window.open to the default handler and stays on the page', async () => {
    const cases = [
      ['https://example.com/news?a=1', 'a link with target _blank', true],
      ['mailto:listener@example.com', 'a mail link', true],
      ['tel:012345', 'a phone link', true],
    ];
    for (const [url, what] of cases) {
      const script =
        what === 'window.open'
          ? `window.open(${JSON.stringify(url)}, '_blank'); return location.href;`
          : `const a = document.createElement('a');
             a.href = ${JSON.stringify(url)}; a.target = '_blank';
             const inner = document.createElement('span'); inner.textContent = 'go'; a.appendChild(inner);
             document.body.appendChild(a); inner.click(); a.remove();
             return location.href;`;
      assert.equal(await app.eval('main', script), 'lumra://localhost/index.html', what);
      await h.waitFor(`${what} opened`, () => readOpened().includes(url));
    }
    // window.open from a real click (a page cannot open windows without a gesture).
    const url = 'https://example.org/opened';
    await app.eval(
      'main',
      `const b = document.createElement('button');
       b.id = 'e2e-open';
       b.style.cssText = 'position:fixed;left:0;top:100px;width:200px;height:60px;z-index:2147483647';
       b.addEventListener('click', () => window.open(${JSON.stringify(url)}, '_blank'));
       document.body.appendChild(b);
       return true;`,
    );
    const main = await app.window('main');
    const g = await h.geometry(desktop, main.xid);
    await h.run('xdotool', ['mousemove', '--sync', String(g.x + 100), String(g.y + 130), 'click', '1'], { env: desktop.env });
    await h.waitFor('window.open handed over', () => readOpened().includes(url));
    await app.eval('main', "document.getElementById('e2e-open').remove(); return true");
    assert.equal(await app.eval('main', 'return location.href'), 'lumra://localhost/index.html');
    assert.equal((await app.windows()).length, 1);
  });

  it('leaves links without target _blank, other schemes and mail links with other fields alone', async () => {
    const before = readOpened().length;
    await app.eval(
      'main',
      `const attach = 'mailto:x@example.net?subject=hi&attach=/etc/passwd';
       for (const [href, target] of [['https://example.net/same-window', ''], ['ftp://example.net/x', '_blank'], ['javascript:void 0', '_blank'], [attach, '_blank']]) {
         const a = document.createElement('a');
         a.href = href; if (target) a.target = target;
         document.body.appendChild(a); a.click(); a.remove();
       }
       window.open(attach, '_blank');
       return true;`,
    );
    // A link that does open, clicked after them: once it is handed over, they have had their
    // chance to be.
    await openFromPage('https://example.com/after-the-others');
    await app.waitForPage('main');
    assert.equal(await app.eval('main', 'return location.href'), 'lumra://localhost/index.html');
    assert.deepEqual(readOpened().slice(before), ['https://example.com/after-the-others']);
  });

  it('opens nothing for a click in a frame of another site, link or window.open', async () => {
    // The station's schedule page, as the page frames it, with a link (top half) and a
    // window.open button (bottom half) over the whole frame.
    await app.request({
      op: 'frame_script',
      script: `if (location.origin === ${JSON.stringify(h.stationBase)}) {
        const a = document.createElement('a');
        a.href = 'https://example.com/from-frame-link'; a.target = '_blank'; a.textContent = 'link';
        a.style.cssText = 'position:fixed;left:0;top:0;width:100%;height:50%;display:block;background:#0f0;z-index:2147483647';
        const b = document.createElement('button');
        b.textContent = 'open';
        b.style.cssText = 'position:fixed;left:0;top:50%;width:100%;height:50%;z-index:2147483647';
        b.addEventListener('click', () => window.open('https://example.com/from-frame-open', '_blank'));
        for (const el of [a, b]) el.addEventListener('click', () => parent.postMessage({ frameClick: el.tagName }, '*'));
        document.body.append(a, b);
        parent.postMessage({ frameReady: true }, '*');
      }`,
    });
    await app.eval(
      'main',
      `window.__frameClicks = 0;
       addEventListener('message', (e) => { if (e.data && e.data.frameClick) window.__frameClicks++; });
       const ready = new Promise((resolve) => addEventListener('message', (e) => e.data && e.data.frameReady && resolve(true)));
       const frame = document.createElement('iframe');
       frame.id = 'e2e-frame';
       frame.src = ${JSON.stringify(`${h.stationBase}/public/lumra-fm/schedule/embed`)};
       frame.style.cssText = 'position:fixed;left:0;top:200px;width:400px;height:200px;border:0;z-index:2147483647';
       document.body.appendChild(frame);
       return await Promise.race([ready, new Promise((r, j) => setTimeout(() => j(new Error('the frame did not load')), 15000))]);`,
      { timeout: 30000 },
    );
    const before = readOpened().length;
    const g = await h.geometry(desktop, (await app.window('main')).xid);
    for (const [i, y] of [250, 350].entries()) {
      await h.clickAt(desktop, g.x + 200, g.y + y);
      await h.waitFor('the click in the frame', () => app.eval('main', `return window.__frameClicks === ${i + 1}`), { timeout: 5000 });
    }
    // The page's own link still opens: the frame's clicks had the same time to.
    await openFromPage('https://example.com/from-page');
    assert.deepEqual(readOpened().slice(before), ['https://example.com/from-page']);
    assert.equal(await app.eval('main', "document.getElementById('e2e-frame').remove(); return location.href"), 'lumra://localhost/index.html');
    assert.equal((await app.windows()).length, 1);
  });

  it('moves the window when a drag starts in a drag region', async () => {
    const main = await app.window('main');
    const start = await h.geometry(desktop, main.xid);
    await addDragStrip({ withButton: false });
    const x = start.x + 200;
    const y = start.y + 20;
    const xdo = (...args) => h.run('xdotool', args, { env: desktop.env });
    await xdo('mousemove', '--sync', String(x), String(y));
    await app.request({ op: 'command_counts', reset: true });
    await xdo('mousedown', '1');
    // The move starts once the host has the press's request.
    await h.waitFor('the drag request', async () => (await app.request({ op: 'command_counts' }))['window.start_dragging'] === 1, {
      timeout: 5000,
    });
    for (let i = 1; i <= 10; i++) {
      await xdo('mousemove', '--sync', String(x + i * 15), String(y + i * 10));
    }
    await xdo('mouseup', '1');
    const moved = await h.waitFor('the window to move', async () => {
      const g = await h.geometry(desktop, main.xid);
      return g.x !== start.x || g.y !== start.y ? g : null;
    }, { timeout: 5000 });
    assert.ok(Math.abs(moved.x - start.x - 150) <= 20 && Math.abs(moved.y - start.y - 100) <= 20, JSON.stringify({ start, moved }));
    await app.eval('main', "document.getElementById('e2e-drag').remove(); return true");
  });

  it('leaves a press on a button inside a drag region to the button', async () => {
    const main = await app.window('main');
    const start = await h.geometry(desktop, main.xid);
    await addDragStrip({ withButton: true });
    const x = start.x + 200;
    const y = start.y + 20;
    const xdo = (...args) => h.run('xdotool', args, { env: desktop.env });
    await xdo('mousemove', '--sync', String(x), String(y));
    await app.eval('main', "window.__e2ePresses = 0; addEventListener('mousedown', () => window.__e2ePresses++, true); return true");
    await app.request({ op: 'command_counts', reset: true });
    await xdo('mousedown', '1');
    await h.waitFor('the press in the page', () => app.eval('main', 'return window.__e2ePresses === 1'), { timeout: 5000 });
    for (let i = 1; i <= 5; i++) await xdo('mousemove', '--sync', String(x + i), String(y));
    await xdo('mousemove', '--sync', String(x), String(y));
    await xdo('mouseup', '1');
    await h.waitFor('the click', () => app.eval('main', 'return window.__e2eClicks === 1'), { timeout: 5000 });
    assert.equal((await app.request({ op: 'command_counts' }))['window.start_dragging'], undefined, 'no drag asked for');
    const after = await h.geometry(desktop, main.xid);
    assert.deepEqual({ x: after.x, y: after.y }, { x: start.x, y: start.y });
    await app.eval('main', "document.getElementById('e2e-drag').remove(); return true");
  });
});
