// Start at login and the default-handler opener, reached from the page through its bridge, in
// the real program: the autostart entry on disk, launched the way a session launches it, and
// addresses handed to the desktop's default handler.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startWatcher } from './desktop_kit.mjs';
import { spawn } from 'node:child_process';
import { App, binary, closeRequest, run, startDesktop, stopDesktop, waitFor } from './harness.mjs';

let desktop;
let app;
let entry;
// The player runs from a copy in a folder whose name needs the Exec line's quoting and its
// escapes: a space, a double quote, a dollar and a backslash. Not a percent sign: GIO looks for
// the program an Exec line names before it reads "%%" as "%", so no launcher built on it starts
// such a path whatever the entry says (the unit tests check the "%%" itself).
const EXE_FOLDER = String.raw`Lumra "FM" $HOME \ x`;
let exe;

before(async () => {
  desktop = await startDesktop({ station: false });
  entry = path.join(desktop.env.XDG_CONFIG_HOME, 'autostart', 'org.lumrafm.fm.desktop.desktop');
  installFakeBrowser();
  // A tray to live in: without one, closing the main window ends the player.
  await startWatcher(desktop);
  exe = path.join(desktop.dir, EXE_FOLDER, 'lumra-fm');
  fs.mkdirSync(path.dirname(exe));
  fs.copyFileSync(binary, exe);
  fs.chmodSync(exe, 0o755);
  const socket = path.join(desktop.dir, 'hook-autostart.sock');
  const child = spawn(exe, [], { env: { ...desktop.env, LUMRA_TEST_SOCKET: socket }, stdio: ['ignore', 'pipe', 'pipe'] });
  app = new App(child, socket);
  desktop.apps = [...(desktop.apps ?? []), app];
  await app.connect();
  await app.waitForPage('main');
});

after(async () => {
  if (desktop) await stopDesktop(desktop);
});

const bridge = (call) => app.eval('main', `return await window.electronAPI.${call};`);

describe('start at login', () => {
  it('is off at first, on after setAutoStart(true), off again after setAutoStart(false)', async () => {
    assert.equal(await bridge('getAutoStart()'), false);
    assert.equal(fs.existsSync(entry), false);

    assert.equal(await bridge('setAutoStart(true)'), true);
    assert.equal(await bridge('getAutoStart()'), true);
    const text = fs.readFileSync(entry, 'utf8');
    assert.match(desktop.dir, /^[\w/.-]+$/, 'a temporary folder that needs no quoting of its own');
    assert.equal(fs.realpathSync(`/proc/${app.child.pid}/exe`), exe);
    // Quoted for the Exec key ("\"", "\$" and "\\" inside double quotes), then escaped as any
    // key file string (each backslash doubled).
    const line = String.raw`Exec="${desktop.dir}/Lumra \\"FM\\" \\$HOME \\\\ x/lumra-fm" --hidden`;
    assert.equal(/^Exec=.*$/m.exec(text)?.[0], line);
    assert.match(text, /^Type=Application$/m);
    assert.match(text, /^Name=Lumra FM$/m);
    assert.match(text, /^Icon=org\.lumrafm\.fm\.desktop$/m);
    assert.match(text, /^X-GNOME-Autostart-enabled=true$/m);
    assert.doesNotMatch(text, /^Hidden=true$/m);

    assert.equal(await bridge('setAutoStart(false)'), true);
    assert.equal(fs.existsSync(entry), false);
    assert.equal(await bridge('getAutoStart()'), false);
    assert.equal(await bridge('setAutoStart(false)'), true, 'turning off twice is fine');
  });

  it('an entry the session was told to skip reads as off, and turning it on repairs it', async () => {
    fs.mkdirSync(path.dirname(entry), { recursive: true });
    fs.writeFileSync(entry, '[Desktop Entry]\nType=Application\nExec=/x --hidden\nHidden=true\n');
    assert.equal(await bridge('getAutoStart()'), false);
    assert.equal(await bridge('setAutoStart(true)'), true);
    assert.equal(await bridge('getAutoStart()'), true);
    assert.doesNotMatch(fs.readFileSync(entry, 'utf8'), /Hidden=true/);
  });

  it('launched as the session launches it, the entry shows the running player', async () => {
    // The entry is in place from the previous case; hide the window, then start the entry.
    await closeRequest(desktop, (await app.window('main')).xid);
    await waitFor('main hidden', async () => (await app.window('main')).visible === false);
    await run('gio', ['launch', entry], { env: desktop.env });
    await waitFor('main shown by the second launch', async () => (await app.window('main')).visible === true);
    assert.ok(app.running, 'the first instance keeps running');
    assert.equal(await bridge('setAutoStart(false)'), true);
  });

  it('an unwritable autostart folder makes setAutoStart report false and changes nothing', async () => {
    const dir = path.dirname(entry);
    fs.rmSync(dir, { recursive: true, force: true });
    fs.writeFileSync(dir, 'a file where the folder belongs');
    try {
      assert.equal(await bridge('setAutoStart(true)'), false);
      assert.equal(await bridge('getAutoStart()'), false);
      assert.equal(fs.readFileSync(dir, 'utf8'), 'a file where the folder belongs');
    } finally {
      fs.rmSync(dir, { force: true });
    }
  });
});

// A default handler for web, mail and phone addresses that writes down what it was given.
let opened;
function installFakeBrowser() {
  opened = path.join(desktop.dir, 'opened.txt');
  const script = path.join(desktop.dir, 'fake-browser');
  fs.writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
  const apps = path.join(desktop.env.XDG_DATA_HOME, 'applications');
  fs.mkdirSync(apps, { recursive: true });
  const schemes = ['http', 'https', 'mailto', 'tel', 'file', 'ftp'].map((s) => `x-scheme-handler/${s}`);
  fs.writeFileSync(
    path.join(apps, 'fake-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Fake browser\nExec=${script} %u\nMimeType=${schemes.join(';')};text/plain;\n`,
  );
  fs.mkdirSync(desktop.env.XDG_CONFIG_HOME, { recursive: true });
  fs.writeFileSync(
    path.join(desktop.env.XDG_CONFIG_HOME, 'mimeapps.list'),
    `[Default Applications]\n${[...schemes, 'text/plain'].map((s) => `${s}=fake-browser.desktop`).join('\n')}\n`,
  );
}

const openedLines = () => (fs.existsSync(opened) ? fs.readFileSync(opened, 'utf8').split('\n').filter(Boolean) : []);

describe('opening addresses in the default handler', () => {
  it('hands web, mail and phone addresses to the default handler', async () => {
    const urls = ['https://lumrafm.org/schedule?day=1&x=%20y', 'http://127.0.0.1:9/', 'mailto:info@lumrafm.org', 'tel:5551234'];
    for (const url of urls) assert.equal(await bridge(`openExternal(${JSON.stringify(url)})`), true, url);
    await waitFor('the handler to run for every address', () => openedLines().length >= urls.length);
    assert.deepEqual(openedLines().sort(), [...urls].sort());
  });

  it('opens nothing for other schemes', async () => {
    const before = openedLines().length;
    const refused = ['file:///etc/passwd', 'ftp://example.org/', 'javascript:alert(1)', 'lumra://localhost/index.html', 'example.org'];
    for (const url of refused) assert.equal(await bridge(`openExternal(${JSON.stringify(url)})`), false, url);
    // A control address after the refused ones: once it arrives, none of the others did.
    assert.equal(await bridge(`openExternal("https://lumrafm.org/control")`), true);
    await waitFor('the control address', () => openedLines().includes('https://lumrafm.org/control'));
    assert.deepEqual(openedLines().slice(before), ['https://lumrafm.org/control']);
  });
});

describe('a start at login', () => {
  it('runs the player from the entry alone, with its main window shown', async () => {
    assert.equal(await bridge('setAutoStart(true)'), true);
    assert.deepEqual(await app.quit(), { code: 0, signal: null });

    // As the session does at login: nothing but the entry's own command line.
    await run('gio', ['launch', entry], { env: desktop.env });
    const title = 'Lumra FM \u2014 Velasondra - Memorial Radio Station';
    const xid = await waitFor('the main window of the started player', async () =>
      (await run('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], { env: desktop.env }).catch(() => '')).trim(),
    );
    const pidText = await run('xprop', ['-id', xid.split('\n')[0], '_NET_WM_PID'], { env: desktop.env });
    const pid = Number(/= (\d+)/.exec(pidText)[1]);
    try {
      const argv = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').filter(Boolean);
      assert.deepEqual(argv.slice(1), ['--hidden']);
      assert.equal(fs.realpathSync(`/proc/${pid}/exe`), fs.realpathSync(argv[0]));
    } finally {
      process.kill(pid, 'SIGTERM');
      // Gone, or a zombie waiting for whichever process adopted it.
      const ended = () => {
        try {
          return /^\d+ \(.*\) Z/.test(fs.readFileSync(`/proc/${pid}/stat`, 'utf8'));
        } catch {
          return true;
        }
      };
      await waitFor('the started player to end', ended);
    }
  });
});

describe('start at login when the program is replaced while it runs', () => {
  // A copy of the program started from its own folder, as an installed one is.
  let launches = 0;
  async function startCopy(file) {
    const socket = path.join(desktop.dir, `hook-upgrade-${++launches}.sock`);
    const child = spawn(file, [], { env: { ...desktop.env, LUMRA_TEST_SOCKET: socket }, stdio: ['ignore', 'pipe', 'pipe'] });
    const started = new App(child, socket);
    desktop.apps = [...(desktop.apps ?? []), started];
    await started.connect();
    await started.waitForPage('main');
    return started;
  }
  const execLine = () => /^Exec=.*$/m.exec(fs.readFileSync(entry, 'utf8'))?.[0];

  it("names the program's path, never the replaced file, and renews a stale entry at start", async () => {
    const installed = path.join(desktop.dir, 'upgrade', 'lumra-fm');
    fs.mkdirSync(path.dirname(installed));
    fs.copyFileSync(binary, installed);
    fs.chmodSync(installed, 0o755);
    let copy = await startCopy(installed);

    // As a package upgrade does: the new file goes in beside the old and is renamed over it.
    fs.copyFileSync(binary, `${installed}.new`);
    fs.chmodSync(`${installed}.new`, 0o755);
    fs.renameSync(`${installed}.new`, installed);
    assert.equal(fs.readlinkSync(`/proc/${copy.child.pid}/exe`), `${installed} (deleted)`);

    assert.equal(await copy.eval('main', 'return await window.electronAPI.setAutoStart(true);'), true);
    assert.equal(execLine(), `Exec=${installed} --hidden`);

    // An entry an older player wrote from a replaced executable is written again at start.
    assert.deepEqual(await copy.quit(), { code: 0, signal: null });
    fs.writeFileSync(
      entry,
      `[Desktop Entry]\nType=Application\nName=Lumra FM\nExec="${installed} (deleted)" --hidden\nX-GNOME-Autostart-enabled=true\n`,
    );
    copy = await startCopy(installed);
    await waitFor('the entry renewed', () => execLine() === `Exec=${installed} --hidden`);
    assert.match(copy.stderr, /start at login: the entry named a program that is gone/);
    assert.equal(await copy.eval('main', 'return await window.electronAPI.getAutoStart();'), true);

    // One that names a program that is there is left as it is.
    assert.deepEqual(await copy.quit(), { code: 0, signal: null });
    const other = `[Desktop Entry]\nType=Application\nName=Lumra FM\nExec=/bin/true --hidden\n`;
    fs.writeFileSync(entry, other);
    copy = await startCopy(installed);
    assert.equal(fs.readFileSync(entry, 'utf8'), other);
    assert.deepEqual(await copy.quit(), { code: 0, signal: null });
  });
});
