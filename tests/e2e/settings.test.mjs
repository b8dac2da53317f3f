// The settings view in the real program against the local station: the autostart entry on
// disk, local storage across a restart, the developer options changing what the visualizer
// draws, the update dialog from the station's update service, and addresses reaching the
// desktop's default browser.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { clickIn, holdsFor, launch, serviceBase, startDesktop, stopDesktop, waitFor } from './harness.mjs';
import { service } from './station_kit.mjs';
import { setPlaying } from './views_kit.mjs';

const UPDATE_PATH = '/api/update.php';
const HOSTING_REFERRAL = 'https://m.do.co/c/lumrafm';

let desktop;
let app;
let entry;
let opened;

before(async () => {
  desktop = await startDesktop();
  entry = path.join(desktop.env.XDG_CONFIG_HOME, 'autostart', 'org.lumrafm.fm.desktop.desktop');
  installRecordingBrowser();
  await start();
});

after(async () => {
  if (desktop) await stopDesktop(desktop);
});

async function start(env = {}) {
  app = await launch(desktop, { env });
  await app.waitForPage('main');
  await waitFor('the main layout', () => page('return document.querySelector(\'[data-testid="sidebar"]\') !== null'));
}

// A stand-in default browser that writes down every address it is given.
function installRecordingBrowser() {
  opened = path.join(desktop.dir, 'opened.txt');
  const script = path.join(desktop.dir, 'record-url');
  fs.writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
  const apps = path.join(desktop.env.XDG_DATA_HOME, 'applications');
  fs.mkdirSync(apps, { recursive: true });
  fs.writeFileSync(
    path.join(apps, 'e2e-settings-recorder.desktop'),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n`,
  );
  fs.mkdirSync(desktop.env.XDG_CONFIG_HOME, { recursive: true });
  fs.writeFileSync(
    path.join(desktop.env.XDG_CONFIG_HOME, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=e2e-settings-recorder.desktop\nx-scheme-handler/https=e2e-settings-recorder.desktop\n',
  );
}
const openedLines = () => (fs.existsSync(opened) ? fs.readFileSync(opened, 'utf8').split('\n').filter(Boolean) : []);

const page = (body) => app.eval('main', body);

// Script text that finds one element: a button (or other tag) by its whole text, under a scope.
const byText = (text, { tag = 'button', scope = 'document' } = {}) =>
  `[...${scope}.querySelectorAll(${JSON.stringify(tag)})].find((e) => e.textContent.trim() === ${JSON.stringify(text)})`;
const SIDEBAR = 'document.querySelector(\'[data-testid="sidebar"]\')';
const SETTINGS = 'document.querySelector(\'[data-testid="settings-view"]\')';
const SWITCH = `${SETTINGS}?.querySelector('[role="switch"]')`;
const VERSION = 'document.querySelector(\'[data-testid="version-tap"]\')';
const UPDATE_DIALOG = 'document.querySelector(\'[role="dialog"][aria-label="New Version Available"]\')';

/** A real pointer click at the centre of the element the expression finds, scrolled into view. */
const click = (expression) => clickIn(desktop, app, 'main', { expression }, { scroll: true });

/**
 * Watches the page's answers from the update service; the result waits until `count` of them
 * have come in since and the page has drawn what it made of them.
 */
async function watchUpdateAnswers() {
  await page(
    `window.__updateAnswers = 0;
     new PerformanceObserver((list) => {
       window.__updateAnswers += list.getEntries().filter((e) => e.name.includes(${JSON.stringify(UPDATE_PATH)})).length;
     }).observe({ type: 'resource' });
     return true;`,
  );
  return async (count = 1) => {
    await waitFor('the answer from the update service', () => page(`return window.__updateAnswers >= ${count}`));
    await page('await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;');
  };
}

async function openTab(label, ready) {
  await click(byText(label, { scope: SIDEBAR }));
  if (ready) await waitFor(`the ${label} tab`, () => page(`return (${ready}) != null`));
}
const openSettings = () => openTab('Settings', SETTINGS);
/** Leaves the tab and comes back: the view is built again from nothing. */
async function revisitSettings() {
  await openTab('Now Playing', 'document.querySelector(\'[data-visualizer="main"]\')');
  await openSettings();
}

const text = (expression) => page(`return (${expression})?.textContent ?? null`);
const switchOn = () => page(`return ${SWITCH}?.getAttribute('aria-checked')`);

const updateRequests = () => service.requests(UPDATE_PATH);

describe('"Start with System"', () => {
  it('writes and removes the real autostart entry, and shows its state at the next visit', async () => {
    await openSettings();
    assert.equal(await switchOn(), 'false');
    assert.equal(fs.existsSync(entry), false);

    await click(SWITCH);
    await waitFor('the entry and the switch on', async () => fs.existsSync(entry) && (await switchOn()) === 'true');
    const written = fs.readFileSync(entry, 'utf8');
    assert.match(written, /^Exec=.* --hidden$/m);

    await revisitSettings();
    await waitFor('the switch on after a new visit', async () => (await switchOn()) === 'true');

    await click(SWITCH);
    await waitFor('no entry and the switch off', async () => !fs.existsSync(entry) && (await switchOn()) === 'false');

    // An entry made outside the player (another session) is what the next visit shows.
    fs.writeFileSync(entry, written);
    await revisitSettings();
    await waitFor('the switch on for the outside entry', async () => (await switchOn()) === 'true');
    await click(SWITCH);
    await waitFor('the outside entry removed', () => !fs.existsSync(entry));
  });

  it('stays off when the desktop refuses the entry', async () => {
    const dir = path.dirname(entry);
    fs.rmSync(dir, { recursive: true, force: true });
    fs.writeFileSync(dir, 'a file where the folder belongs');
    try {
      await revisitSettings();
      await app.request({ op: 'command_counts', reset: true });
      await click(SWITCH);
      // The host's refusal is the page's answer: once the request has gone out, the switch
      // has to come back off and stay off.
      await waitFor('the request to the host', async () => (await app.request({ op: 'command_counts' }))['autostart.enable'] >= 1);
      await waitFor('the switch off', async () => (await switchOn()) === 'false');
      await holdsFor('the switch off', async () => (await switchOn()) === 'false', 500);
    } finally {
      fs.rmSync(dir, { force: true });
    }
  });
});

// Share of painted pixels in the bottom row and in the middle row of the home view's wide
// visualizer: bars stand on the bottom edge, circles gather around the middle.
const VISUALIZER_ROWS = `
  const canvases = [...document.querySelectorAll('canvas[data-visualizer="main"]')];
  const c = canvases.sort((a, b) => b.width * b.height - a.width * a.height)[0];
  const ctx = c.getContext('2d');
  const painted = (y) => {
    const row = ctx.getImageData(0, y, c.width, 1).data;
    let n = 0;
    for (let i = 3; i < row.length; i += 4) if (row[i] > 0) n++;
    return n / c.width;
  };
  return { bottom: painted(c.height - 1), middle: painted(Math.floor(c.height / 2)), height: c.height };`;

describe('developer options', () => {
  it('unlock on the seventh tap of the version text and hide again', async () => {
    await openSettings();
    assert.equal(await text(VERSION), 'Version 1.0.0');
    for (let i = 1; i <= 6; i++) {
      await click(VERSION);
      const left = 7 - i;
      const hint = `Version 1.0.0(${left} tap${left === 1 ? '' : 's'} to unlock)`;
      await waitFor(hint, async () => (await text(VERSION)) === hint, { timeout: 3000 });
    }
    assert.equal(await page(`return ${byText('Developer Options', { tag: 'span' })} !== undefined`), false);
    await click(VERSION);
    await waitFor('the unlocked version text', async () => (await text(VERSION)) === '\u2699 Version 1.0.0 \u00b7 Dev mode active');
    assert.equal(await page(`return ${byText('Visualizer Style', { tag: 'span' })} !== undefined`), true);

    await click(byText('Hide developer options'));
    await waitFor('the options hidden', async () => (await text(VERSION)) === 'Version 1.0.0');
    for (let i = 1; i <= 7; i++) await click(VERSION);
    await waitFor('unlocked again', () => page(`return ${byText('Hide developer options')} !== undefined`));
  });

  it('a chosen visualizer style changes what the visualizer draws', async () => {
    await setPlaying(app, true);

    const drawn = async (style, card, check) => {
      await openSettings();
      await click(byText(card, { tag: 'div', scope: SETTINGS }));
      await waitFor(
        `the ${style} pill`,
        async () =>
          (await page(`return [...${SETTINGS}.querySelectorAll('[data-testid="active-pill"]')].map((p) => p.textContent)`))[0] === card,
      );
      await openTab('Now Playing', 'document.querySelector(\'[data-visualizer="main"]\')');
      let last;
      await waitFor(`${style} on the canvas`, async () => check((last = await page(VISUALIZER_ROWS))), { timeout: 10000 }).catch((error) =>
        assert.fail(`${error.message}: ${JSON.stringify(last)}`),
      );
    };
    await drawn('circles', 'Circles', (rows) => rows.bottom === 0 && rows.middle > 0);
    await drawn('bars', 'Classic Bars', (rows) => rows.bottom > 0.05);
    await drawn('circles again', 'Circles', (rows) => rows.bottom === 0 && rows.middle > 0);
    await setPlaying(app, false);
  });
});

describe('"Clear"', () => {
  it('empties local storage at once, changes nothing on screen, and the next start has the defaults', async () => {
    await openSettings();
    await click(byText('Smooth Curve', { tag: 'div', scope: SETTINGS }));
    await page("const t = window.__lumraTest; t.ui.getState().setTheme('light'); t.player.getState().setVolume(0.3); return true;");
    await waitFor('the preferences stored', () => page('return localStorage.length >= 4'));
    const before = await page(`return { html: ${SETTINGS}.innerHTML, root: document.documentElement.className }`);

    await click(byText('Clear'));
    await waitFor('local storage empty', () => page('return localStorage.length === 0'));
    const afterClear = await page(`return { html: ${SETTINGS}.innerHTML, root: document.documentElement.className }`);
    assert.deepEqual(afterClear, before);

    assert.deepEqual(await app.quit(), { code: 0, signal: null });
    await start();
    assert.match(await page('return document.documentElement.className'), /\btheme-dark\b/);
    assert.equal(await text('document.querySelector(\'[data-testid="volume-percent"]\')'), '70%');
    await openSettings();
    assert.equal(await text(VERSION), 'Version 1.0.0');
    assert.deepEqual(
      await page('const s = window.__lumraTest.ui.getState(); return [s.visualizerStyle, s.carouselMode, s.devModeUnlocked]'),
      ['bars', 'ads-only', false],
    );
  });
});

describe('update check', () => {
  const dialogShown = () => page(`return ${UPDATE_DIALOG} !== null`);
  const versionLine = () => text('document.querySelector(\'[data-testid="version-line"]\')');

  it('asks the service at every visit and shows nothing while it offers no update', async () => {
    await service.reset();
    const answered = await watchUpdateAnswers();
    await revisitSettings();
    await waitFor('the request', async () => (await updateRequests()).length === 1);
    const [request] = await updateRequests();
    assert.equal(request.query, '?current_version=1.0.0&device=linux');
    assert.equal(request.origin, 'lumra://localhost');
    await answered();
    assert.equal(await dialogShown(), false);
    assert.equal(await versionLine(), 'Version 1.0.0 (Linux)');
  });

  it("shows the offered update over the whole window, in the player's colour scheme", async () => {
    await service.update({ available: true });
    await page("window.__lumraTest.ui.getState().setTheme('dark'); return true;");
    await revisitSettings();
    await waitFor('the update dialog', dialogShown);
    const seen = await page(
      `const d = ${UPDATE_DIALOG};
       const covers = (x, y) => d.parentElement.contains(document.elementFromPoint(x, y));
       return {
         lines: [...d.querySelectorAll('h3, h4, p, li')].map((e) => e.textContent),
         dark: matchMedia('(prefers-color-scheme: dark)').matches,
         box: getComputedStyle(d).backgroundColor,
         ink: getComputedStyle(d).color,
         titleBar: covers(innerWidth / 2, 10),
         playerBar: covers(innerWidth / 2, innerHeight - 10),
         versionLine: document.querySelector('[data-testid="version-line"]') !== null,
       };`,
    );
    assert.deepEqual(seen.lines, [
      'New Version Available',
      'Current Version: 1.0.0',
      'Latest Version: 1.1.0',
      "What's New",
      'Faster start-up',
      'A new visualizer style',
      'Fixes for the mini player',
    ]);
    // The host gives the web views the player's theme as their colour scheme.
    assert.equal(seen.dark, true);
    assert.deepEqual([seen.box, seen.ink], ['rgb(30, 30, 30)', 'rgb(255, 255, 255)']);
    assert.equal(seen.titleBar && seen.playerBar, true, 'the layer lies over the title bar and the player bar');
    assert.equal(seen.versionLine, false);
  });

  it('draws the update dialog light in the light theme', async () => {
    await click(byText('Later'));
    await page("window.__lumraTest.ui.getState().setTheme('light'); return true;");
    await waitFor('the light colour scheme', () => page("return !matchMedia('(prefers-color-scheme: dark)').matches;"));
    await revisitSettings();
    await waitFor('the update dialog', dialogShown);
    assert.deepEqual(await page(`const d = ${UPDATE_DIALOG}; return [getComputedStyle(d).backgroundColor, getComputedStyle(d).color];`), [
      'rgb(255, 255, 255)',
      'rgb(0, 0, 0)',
    ]);
    await page("window.__lumraTest.ui.getState().setTheme('dark'); return true;");
  });

  it('"Download Update" hands the address to the default browser and the page stays', async () => {
    const before = openedLines().length;
    await click(byText('Download Update'));
    const url = `${serviceBase}/downloads/lumra-fm-1.1.0.deb`;
    await waitFor('the download address in the browser', () => openedLines().slice(before).includes(url));
    assert.equal(await page('return location.href'), 'lumra://localhost/index.html');
    assert.equal(await dialogShown(), true);
    assert.deepEqual(
      (await app.windows()).map((w) => w.label),
      ['main'],
    );
  });

  it('"Later" closes it, and the next visit asks again and shows it again', async () => {
    const asked = (await updateRequests()).length;
    await click(byText('Later'));
    await waitFor('the version line back', async () => (await versionLine()) === 'Version 1.0.0 (Linux)');
    assert.equal(await dialogShown(), false);
    await revisitSettings();
    await waitFor('the dialog again', dialogShown);
    assert.equal((await updateRequests()).length, asked + 1);
    await click(byText('Later'));
  });

  it('shows nothing when the service offers the running version, or answers garbage', async () => {
    await service.update({ available: true, latest_version: '1.0.0' });
    let answered = await watchUpdateAnswers();
    await revisitSettings();
    await waitFor('the request', async () => (await updateRequests()).at(-1) !== undefined);
    await answered();
    assert.equal(await dialogShown(), false);

    await service.update({ available: true });
    await service.fault(UPDATE_PATH, { kind: 'bad-json' });
    const asked = (await updateRequests()).length;
    answered = await watchUpdateAnswers();
    await revisitSettings();
    await waitFor('the request', async () => (await updateRequests()).length > asked);
    await answered();
    assert.equal(await dialogShown(), false);
    assert.equal(await versionLine(), 'Version 1.0.0 (Linux)');
    await service.reset();
  });
});

describe('links', () => {
  it('the hosting badge leaves nothing behind offline, and the "Hosting" button opens the referral page in the default browser', async () => {
    await openSettings();
    // The badge's picture lives on the hosting company's server, out of reach here: no
    // broken-picture box takes its place.
    await waitFor('the badge gone', () => page(`return document.querySelector('img[alt="DigitalOcean Referral Badge"]') === null`));
    const before = openedLines().length;
    await click(byText('Hosting', { scope: SETTINGS }));
    await waitFor(
      'the button link in the browser',
      () =>
        openedLines()
          .slice(before)
          .filter((u) => u === HOSTING_REFERRAL).length === 1,
    );
    assert.equal(await page('return location.href'), 'lumra://localhost/index.html');
    assert.deepEqual(
      (await app.windows()).map((w) => w.label),
      ['main'],
    );
  });
});
