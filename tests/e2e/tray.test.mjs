// The tray icon in the real program: as a StatusNotifierItem read and clicked over D-Bus the
// way a panel does, and as an XEmbed icon in a system tray when no watcher is running.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { closeRequest, holdsFor, launch, run, startDesktop, stopDesktop, waitFor } from './harness.mjs';
import { busCall, busProperty, clickMenuItem, nameHasOwner, ownerPid, popupMenuShown, startWatcher, xdotool } from './desktop_kit.mjs';

const TOOLTIP = 'Corvelana FM \u2014 Velasondra - Memorial Radio Station';
const ITEM = 'org.kde.StatusNotifierItem';

let desktop;

before(async () => {
  desktop = await startDesktop({ station: false });
});

after(async () => {
  if (desktop) await stopDesktop(desktop);
});

async function windowState(app, label) {
  const w = await app.window(label);
  return w ? w.visible : undefined;
}

async function waitForWindow(app, label, visible) {
  await waitFor(`window ${label} ${visible ? 'shown' : 'hidden'}`, async () => (await windowState(app, label)) === visible);
}

async function hideMain(app) {
  await closeRequest(desktop, (await app.window('main')).xid);
  await waitForWindow(app, 'main', false);
}

async function iconWindow() {
  const ids = await waitFor('the tray icon in the system tray', async () =>
    (await xdotool(desktop, 'search', '--name', `^${TOOLTIP}$`)).trim(),
  );
  return ids.split('\n')[0];
}

// The exit, or a failure once the player has had time enough to end.
function exitedWithin(app, ms = 10000) {
  return Promise.race([
    app.exited,
    new Promise((resolve, reject) => setTimeout(() => reject(new Error(`still running after ${ms} ms`)), ms).unref()),
  ]);
}

async function iconWindowGone() {
  // xdotool fails when it finds nothing.
  return xdotool(desktop, 'search', '--name', `^${TOOLTIP}$`).then(
    (out) => out.trim() === '',
    () => true,
  );
}

describe('StatusNotifierItem', () => {
  let watcher;
  let app;
  let service;

  before(async () => {
    watcher = await startWatcher(desktop);
    app = await launch(desktop);
    await app.waitForPage('main');
    await waitFor('the tray registration', () => watcher.registrations.length > 0);
    service = watcher.registrations[0].service;
  });

  after(async () => {
    if (app?.running) await app.kill();
    await watcher?.stop();
  });

  it('registers under a name the player owns', async () => {
    const m = /^org\.kde\.StatusNotifierItem-(\d+)-(\d+)$/.exec(service);
    assert.ok(m, service);
    assert.equal(Number(m[1]), app.child.pid);
    assert.equal(await ownerPid(desktop, service), app.child.pid);
    assert.equal(await ownerPid(desktop, watcher.registrations[0].sender), app.child.pid);
  });

  it('offers the tooltip, category, status and menu a panel reads', async () => {
    const cases = [
      ['ToolTip', `'${TOOLTIP}', '')`],
      ['Title', `<'${TOOLTIP}'>`],
      ['Category', `<'ApplicationStatus'>`],
      ['Status', `<'Active'>`],
      ['Id', `<'org.lumrafm.fm.desktop'>`],
      // False: xfce4-panel and KDE Plasma then send Activate at each click, which makes a
      // double click; the item opens its menu itself when no second click follows.
      ['ItemIsMenu', '<false>'],
      ['Menu', `<objectpath '/MenuBar'>`],
    ];
    for (const [name, expected] of cases) {
      const out = await busProperty(desktop, service, '/StatusNotifierItem', ITEM, name);
      assert.ok(out.includes(expected), `${name}: ${out.slice(0, 300)}`);
    }
    const pixmap = await busProperty(desktop, service, '/StatusNotifierItem', ITEM, 'IconPixmap');
    assert.match(pixmap, /^\(<\[\(32, 32, \[byte /, 'one 32 px picture');
  });

  it('lists the five menu positions with their labels, all enabled', async () => {
    const out = await busCall(desktop, service, '/MenuBar', 'com.canonical.dbusmenu.GetLayout', '0', '-1', '@as []');
    const entries = [...out.matchAll(/<\((\d+), \{([^}]*)\}, @av \[\]\)>/g)].map(([, id, props]) => {
      const label = /'label': <'([^']*)'>/.exec(props)?.[1];
      const separator = props.includes(`'type': <'separator'>`);
      const enabled = props.includes(`'enabled': <true>`);
      return { id: Number(id), what: separator ? 'separator' : label, enabled: separator || enabled };
    });
    assert.deepEqual(entries, [
      { id: 1, what: 'Show Lumra FM', enabled: true },
      { id: 2, what: 'separator', enabled: true },
      { id: 3, what: 'Mini Player', enabled: true },
      { id: 4, what: 'separator', enabled: true },
      { id: 5, what: 'Quit', enabled: true },
    ]);
  });

  it('"Show Lumra FM" shows the hidden main window', async () => {
    await hideMain(app);
    await clickMenuItem(desktop, service, 1);
    await waitForWindow(app, 'main', true);
  });

  it('"Mini Player" opens one mini player; "Show Lumra FM" then leaves it open', async () => {
    await clickMenuItem(desktop, service, 3);
    await waitForWindow(app, 'mini', true);
    await waitForWindow(app, 'main', false);
    await clickMenuItem(desktop, service, 3);
    await app.waitForPage('mini');
    assert.equal((await app.windows()).filter((w) => w.label === 'mini').length, 1);
    await clickMenuItem(desktop, service, 1);
    await waitForWindow(app, 'main', true);
    assert.equal(await windowState(app, 'mini'), true);
  });

  it('a separator and clicks on the icon itself show no window; a lone Activate opens the menu', async () => {
    const listed = async () => (await app.windows()).map((w) => [w.label, w.visible]).sort();
    const before = await listed();
    await clickMenuItem(desktop, service, 2);
    for (const method of ['Activate', 'SecondaryActivate', 'ContextMenu']) {
      await busCall(desktop, service, '/StatusNotifierItem', `${ITEM}.${method}`, '5', '5');
    }
    await app.waitForPage('main');
    // Watched a while: a window the clicks asked for would come in a task (as the mini
    // player opens).
    await holdsFor('the windows as they were', async () => JSON.stringify(await listed()) === JSON.stringify(before), 700);
    await waitFor('the menu once no second click came', () => popupMenuShown(desktop));
    await xdotool(desktop, 'key', 'Escape');
    await waitFor('the menu to close', async () => !(await popupMenuShown(desktop)));
    assert.ok(app.running);
    assert.equal(await windowState(app, 'main'), true);
  });

  it('"Quit" ends the player with exit code 0 and the next launch is a fresh first instance', async () => {
    await clickMenuItem(desktop, service, 5);
    assert.deepEqual(await app.exited, { code: 0, signal: null });
    await waitFor('the item name to go', async () => !(await nameHasOwner(desktop, service)));

    const next = await launch(desktop);
    try {
      await next.waitForPage('main');
      await waitFor('a second registration', () => watcher.registrations.length > 1);
      const again = watcher.registrations.at(-1).service;
      assert.equal(await ownerPid(desktop, again), next.child.pid);
      assert.notEqual(next.child.pid, app.child.pid);
      await clickMenuItem(desktop, again, 5);
      assert.deepEqual(await next.exited, { code: 0, signal: null });
    } finally {
      if (next.running) await next.kill();
    }
  });
});

// GTK reads the double-click time from the user's settings at start. A long one lets two
// activations sent by separate gdbus runs count as a double click however slow the machine.
function setDoubleClickTime(ms) {
  const dir = path.join(desktop.env.XDG_CONFIG_HOME, 'gtk-3.0');
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'settings.ini'), `[Settings]\ngtk-double-click-time=${ms}\n`);
}

function clearDoubleClickTime() {
  fs.rmSync(path.join(desktop.env.XDG_CONFIG_HOME, 'gtk-3.0/settings.ini'), { force: true });
}

describe('StatusNotifierItem: double activation, and Quit from every window state', () => {
  let watcher;
  let app;

  before(async () => {
    watcher = await startWatcher(desktop);
    setDoubleClickTime(60000);
  });

  after(async () => {
    clearDoubleClickTime();
    if (app?.running) await app.kill();
    await watcher?.stop();
  });

  async function start() {
    if (app?.running) await app.kill();
    const seen = watcher.registrations.length;
    app = await launch(desktop);
    await app.waitForPage('main');
    await waitFor('the tray registration', () => watcher.registrations.length > seen);
    const { service } = watcher.registrations.at(-1);
    assert.equal(await ownerPid(desktop, service), app.child.pid);
    return service;
  }

  it('two Activate calls within the double-click time show the hidden main window', async () => {
    const service = await start();
    await hideMain(app);
    await busCall(desktop, service, '/StatusNotifierItem', `${ITEM}.Activate`, '5', '5');
    await busCall(desktop, service, '/StatusNotifierItem', `${ITEM}.Activate`, '5', '5');
    await waitForWindow(app, 'main', true);
  });

  const states = /** @type {[string, (service: any) => Promise<unknown>][]} */ ([
    [
      'the mini player open',
      async (service) => {
        await clickMenuItem(desktop, service, 3);
        await waitForWindow(app, 'mini', true);
        await app.waitForPage('mini');
      },
    ],
    ['the main window hidden', async () => hideMain(app)],
  ]);
  for (const [state, reach] of states) {
    it(`"Quit" with ${state} ends the player with exit code 0`, async () => {
      const service = await start();
      await reach(service);
      await clickMenuItem(desktop, service, 5);
      assert.deepEqual(await exitedWithin(app, 30000), { code: 0, signal: null });
    });
  }
});

describe('no tray of either kind', { timeout: 120000 }, () => {
  let app;
  let tray;

  after(async () => {
    if (app?.running) await app.kill();
    if (tray && tray.exitCode === null) tray.kill();
  });

  it('a --hidden start shows the main window, and closing it ends the player with 0', async () => {
    assert.equal(await nameHasOwner(desktop, 'org.kde.StatusNotifierWatcher'), false);
    assert.doesNotMatch(await run('xwininfo', ['-root', '-tree'], { env: desktop.env }), /"trayer"/);
    app = await launch(desktop, { args: ['--hidden'] });
    await app.waitForPage('main');
    await waitForWindow(app, 'main', true);
    await closeRequest(desktop, (await app.window('main')).xid);
    assert.deepEqual(await exitedWithin(app), { code: 0, signal: null });
  });

  it('a system tray that appears later gets the icon, and closing then only hides', async () => {
    if (app?.running) await app.kill();
    app = await launch(desktop);
    await app.waitForPage('main');
    tray = spawn('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'request', '--height', '32'], {
      env: desktop.env,
      stdio: 'ignore',
    });
    desktop.children.push(tray);
    await waitFor('the icon docked in the tray', async () =>
      /Map State:\s+IsViewable/.test(await run('xwininfo', ['-id', await iconWindow()], { env: desktop.env })),
    );
    await hideMain(app);
    assert.ok(app.running);
    await app.request({ op: 'quit' });
    assert.deepEqual(await exitedWithin(app), { code: 0, signal: null });
    tray.kill();
    await /** @type {Promise<void>} */ (
      new Promise((resolve) => (tray.exitCode === null && tray.signalCode === null ? tray.once('exit', resolve) : resolve()))
    );
  });
});

describe('XEmbed tray when no StatusNotifierWatcher runs', () => {
  let tray;
  let app;

  before(async () => {
    assert.equal(await nameHasOwner(desktop, 'org.kde.StatusNotifierWatcher'), false);
    // A stand-alone XEmbed system tray, as on desktops without StatusNotifierItem support.
    tray = spawn('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'request', '--height', '32'], {
      env: desktop.env,
      stdio: 'ignore',
    });
    desktop.children.push(tray);
    await waitFor('the system tray', async () => (await run('xwininfo', ['-root', '-tree'], { env: desktop.env })).includes('"trayer"'));
    // Room for xdotool's two clicks to count as one double click however busy the machine.
    setDoubleClickTime(3000);
    app = await launch(desktop);
    await app.waitForPage('main');
  });

  after(async () => {
    clearDoubleClickTime();
    if (app?.running) await app.kill();
  });

  it('keeps running with an icon in the system tray and no item on the bus', async () => {
    assert.equal(await nameHasOwner(desktop, `${ITEM}-${app.child.pid}-1`), false);
    const icon = await iconWindow();
    const info = await run('xwininfo', ['-id', icon], { env: desktop.env });
    assert.match(info, /Map State:\s+IsViewable/);
    assert.ok(app.running);
  });

  // The right button opens the menu too, and an open menu would take the second click.
  for (const [name, button] of [
    ['left', '1'],
    ['right', '3'],
    ['middle', '2'],
  ]) {
    it(`a double click with the ${name} button shows the hidden main window and opens no menu`, async () => {
      await hideMain(app);
      const icon = await iconWindow();
      await xdotool(desktop, 'mousemove', '--window', icon, '8', '8', 'click', '--repeat', '2', '--delay', '40', button);
      await waitForWindow(app, 'main', true);
      // The second press has been handled: a menu held back for a second click would open
      // within the double-click time (400 ms) from then. Watched well past it.
      await holdsFor('no menu', async () => !(await popupMenuShown(desktop)), 1500, { interval: 200 });
    });
  }

  it('left and right clicks open the menu, and its "Quit" ends the player with 0', async () => {
    const icon = await iconWindow();
    for (const button of ['1', '3']) {
      await xdotool(desktop, 'mousemove', '--window', icon, '8', '8', 'click', button);
      await waitFor(`the menu after button ${button}`, () => popupMenuShown(desktop));
      if (button === '1') {
        await xdotool(desktop, 'key', 'Escape');
        await waitFor('the menu to close', async () => !(await popupMenuShown(desktop)));
      }
    }
    // From no selection, Up selects the last entry: "Quit".
    await xdotool(desktop, 'key', 'Up', 'Return');
    assert.deepEqual(await app.exited, { code: 0, signal: null });
  });
});

describe('a StatusNotifierWatcher that starts after the player', () => {
  let app;
  let watcher;

  after(async () => {
    if (app?.running) await app.kill();
    await watcher?.stop();
  });

  it('moves the icon from the XEmbed tray to the watcher', async () => {
    app = await launch(desktop);
    await app.waitForPage('main');
    await iconWindow(); // in trayer, still running from the previous suite

    watcher = await startWatcher(desktop);
    await waitFor('the late registration', () => watcher.registrations.length > 0);
    const service = watcher.registrations[0].service;
    assert.equal(await ownerPid(desktop, service), app.child.pid);
    await waitFor('the XEmbed icon to leave the tray', iconWindowGone);

    await clickMenuItem(desktop, service, 5);
    assert.deepEqual(await app.exited, { code: 0, signal: null });
  });
});
