// Helpers of the tray, notification and start-at-login end-to-end tests: the stand-in
// StatusNotifierWatcher, real notification services,
// D-Bus calls with gdbus, and X11 probes for the XEmbed tray.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { geometry, root, run, waitFor } from './harness.mjs';

/**
 * The stand-in watcher program from tests/shell: the build's copy, or else one compiled here
 * from the same sources (the build only has it when tests/shell is part of it).
 */
export async function watcherBinary() {
  const candidates = [
    process.env.LUMRA_SNI_WATCHER,
    path.join(path.dirname(process.env.LUMRA_FM_BIN || path.join(root, 'build/local/lumra-fm')), 'tests/shell/lumra-test-sni-watcher'),
    path.join(root, 'build/local/tests/shell/lumra-test-sni-watcher'),
  ].filter(Boolean);
  const found = candidates.find((p) => fs.existsSync(p));
  if (found) return found;
  const out = path.join(os.tmpdir(), `lumra-test-sni-watcher-${process.pid}`);
  if (!fs.existsSync(out)) {
    const flags = (await run('pkg-config', ['--cflags', '--libs', 'gio-2.0'])).trim().split(/\s+/);
    const sources = ['sni_watcher.cpp', 'sni_watcher_main.cpp'].map((f) => path.join(root, 'tests/shell', f));
    await run('c++', ['-std=c++20', '-O1', '-o', out, ...sources, ...flags], { timeout: 120000 });
    process.on('exit', () => fs.rmSync(out, { force: true }));
  }
  return out;
}

/** Starts a StatusNotifierWatcher on the desktop's session bus; records registrations. */
export async function startWatcher(desktop) {
  const child = spawn(await watcherBinary(), [], { env: desktop.env, stdio: ['ignore', 'pipe', 'pipe'] });
  desktop.children.push(child);
  const watcher = { child, ready: false, registrations: [], stderr: '' };
  child.stderr.on('data', (c) => (watcher.stderr += c));
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    if (line === 'ready') watcher.ready = true;
    const m = /^registered (\S+) (\S+)$/.exec(line);
    if (m) watcher.registrations.push({ service: m[1], sender: m[2] });
  });
  await waitFor('the stand-in watcher', () => {
    if (child.exitCode !== null) throw new Error(`the watcher ended: ${watcher.stderr}`);
    return watcher.ready;
  });
  watcher.stop = async () => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    const exited = new Promise((resolve) => child.once('exit', resolve));
    child.kill('SIGTERM');
    await exited;
  };
  return watcher;
}

/** gdbus call on the desktop's session bus; resolves with gdbus's printed reply. */
export function busCall(desktop, dest, objectPath, method, ...args) {
  return run('gdbus', ['call', '--session', '--dest', dest, '--object-path', objectPath, '--method', method, '--', ...args], {
    env: desktop.env,
  });
}

export async function busProperty(desktop, dest, objectPath, iface, name) {
  return busCall(desktop, dest, objectPath, 'org.freedesktop.DBus.Properties.Get', iface, name);
}

export async function nameHasOwner(desktop, name) {
  const out = await busCall(desktop, 'org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus.NameHasOwner', name);
  return out.includes('true');
}

export async function ownerPid(desktop, name) {
  const out = await busCall(
    desktop,
    'org.freedesktop.DBus',
    '/org/freedesktop/DBus',
    'org.freedesktop.DBus.GetConnectionUnixProcessID',
    name,
  );
  return Number(/uint32 (\d+)/.exec(out)[1]);
}

/** Clicks a dbusmenu entry as a panel does when the listener picks it. */
export function clickMenuItem(desktop, service, id) {
  return busCall(desktop, service, '/MenuBar', 'com.canonical.dbusmenu.Event', String(id), 'clicked', '<"">', '0');
}

/** Whether a GTK popup menu is mapped on the screen. */
export async function popupMenuShown(desktop) {
  const tree = await run('xwininfo', ['-root', '-children'], { env: desktop.env });
  for (const [, id] of tree.matchAll(/^\s+(0x[0-9a-f]+)/gm)) {
    const type = await run('xprop', ['-id', id, '_NET_WM_WINDOW_TYPE'], { env: desktop.env }).catch(() => '');
    if (!type.includes('_NET_WM_WINDOW_TYPE_POPUP_MENU')) continue;
    const info = await run('xwininfo', ['-id', id], { env: desktop.env }).catch(() => '');
    if (/Map State:\s+IsViewable/.test(info)) return true;
  }
  return false;
}

export function xdotool(desktop, ...args) {
  return run('xdotool', args, { env: desktop.env });
}

/**
 * Starts the stand-in notification service (notification_service.py) on the desktop's session
 * bus with the given capabilities (`--hang` among them: it never answers a Notify call);
 * `notices` fills with each Notify call as it arrives.
 */
export async function startNotificationService(desktop, capabilities = ['body', 'body-markup', 'actions']) {
  const script = path.join(root, 'tests/e2e/notification_service.py');
  // Debian's own Python: its GObject bindings come from python3-gi.
  const child = spawn('/usr/bin/python3', [script, ...capabilities], {
    env: desktop.env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  desktop.children.push(child);
  const service = { child, ready: false, notices: [], stderr: '' };
  child.stderr.on('data', (c) => (service.stderr += c));
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    if (line === 'ready') service.ready = true;
    else if (line.startsWith('{')) service.notices.push(JSON.parse(line));
  });
  await waitFor('the stand-in notification service', () => {
    if (child.exitCode !== null) throw new Error(`the notification service ended: ${service.stderr}`);
    return service.ready;
  });
  /** Clicks the notification as a listener does (ActionInvoked "default"). */
  service.click = (id) =>
    busCall(desktop, 'org.freedesktop.Notifications', '/org/freedesktop/Notifications', 'org.lumra.Test.Notifications.Click', String(id));
  /** Closes the notification as the listener does (NotificationClosed, reason 2). */
  service.dismiss = (id) =>
    busCall(desktop, 'org.freedesktop.Notifications', '/org/freedesktop/Notifications', 'org.lumra.Test.Notifications.Dismiss', String(id));
  service.stop = async () => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    const exited = new Promise((resolve) => child.once('exit', resolve));
    child.kill('SIGTERM');
    await exited;
  };
  return service;
}

/**
 * A real notification service on the desktop's session bus, as a listener's desktop runs it:
 * Xfce's (`xfce4-notifyd`) or `dunst`, each with its own default settings. `bubble()` finds the
 * notification's window on the screen, and its geometry.
 */
export async function startNotificationDaemon(desktop, name) {
  const daemons = {
    'xfce4-notifyd': { command: '/usr/lib/x86_64-linux-gnu/xfce4/notifyd/xfce4-notifyd', args: [], windowClass: 'xfce4-notifyd' },
    // An empty settings file: dunst's built-in defaults.
    dunst: { command: 'dunst', args: ['-config', path.join(desktop.dir, 'dunstrc')], windowClass: 'Dunst' },
  };
  const daemon = daemons[name];
  fs.writeFileSync(path.join(desktop.dir, 'dunstrc'), '');
  const child = spawn(daemon.command, daemon.args, { env: desktop.env, stdio: ['ignore', 'ignore', 'pipe'] });
  desktop.children.push(child);
  let stderr = '';
  child.stderr.on('data', (c) => (stderr += c));
  await waitFor(`${name} on the bus`, async () => {
    if (child.exitCode !== null) throw new Error(`${name} ended: ${stderr}`);
    return nameHasOwner(desktop, 'org.freedesktop.Notifications');
  });
  return {
    child,
    async bubble() {
      const found = await run('xdotool', ['search', '--onlyvisible', '--class', daemon.windowClass], { env: desktop.env }).catch(() => '');
      for (const id of found.trim().split('\n').filter(Boolean)) {
        const g = await geometry(desktop, Number(id));
        // Both keep small helper windows too; a bubble is the size of a few lines of text.
        if (g.mapped && g.width > 50 && g.height > 30) return { xid: Number(id), ...g };
      }
      return null;
    },
  };
}

// One panel along the foot of the screen holding the notification area alone, as Xfce's
// settings store would have it: the panel starts with it and asks nothing.
const XFCE_PANEL_CONFIG = `<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=8;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
`;

/**
 * Xfce's panel (`xfce4-panel`) with its notification area, which serves the StatusNotifierWatcher
 * on the desktop's session bus. `icon()` is the point of the screen where the first item shows.
 */
export async function startXfcePanel(desktop) {
  const channels = path.join(desktop.env.XDG_CONFIG_HOME, 'xfce4/xfconf/xfce-perchannel-xml');
  fs.mkdirSync(channels, { recursive: true });
  fs.writeFileSync(path.join(channels, 'xfce4-panel.xml'), XFCE_PANEL_CONFIG);
  const child = spawn('xfce4-panel', [], { env: desktop.env, stdio: ['ignore', 'ignore', 'pipe'] });
  desktop.children.push(child);
  let stderr = '';
  child.stderr.on('data', (c) => (stderr += c));
  await waitFor('xfce4-panel serving the watcher', async () => {
    if (child.exitCode !== null) throw new Error(`xfce4-panel ended: ${stderr}`);
    return nameHasOwner(desktop, 'org.kde.StatusNotifierWatcher');
  });
  return {
    child,
    async window() {
      const found = await run('xdotool', ['search', '--onlyvisible', '--class', 'xfce4-panel'], { env: desktop.env }).catch(() => '');
      for (const id of found.trim().split('\n').filter(Boolean)) {
        const g = await geometry(desktop, Number(id));
        if (g.mapped && g.width > 100) return { xid: Number(id), ...g };
      }
      return null;
    },
    /** The middle of the first item's button: the notification area is the panel's only plugin. */
    async icon() {
      const g = await waitFor('the panel on the screen', () => this.window());
      return [g.x + Math.round(g.height / 2) - 4, g.y + Math.round(g.height / 2)];
    },
  };
}

/**
 * A private bus that stands in for the machine's system bus (a session-type daemon: the test's
 * own processes are its only clients); its address goes into DBUS_SYSTEM_BUS_ADDRESS of the
 * processes that should use it. Ended with the desktop.
 */
export async function startSystemBus(desktop) {
  const child = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], {
    env: desktop.env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  desktop.children.push(child);
  let address = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (c) => (address += c));
  await waitFor('the stand-in system bus', () => {
    if (child.exitCode !== null) throw new Error('the stand-in system bus ended');
    return address.includes('\n');
  });
  return address.trim();
}

/**
 * Starts one of the stand-in desktop services (desktop_services.py: "session-manager",
 * "portal", "logind", "network-manager") on the desktop's session bus, or with `systemBus` (an
 * address from startSystemBus) on that one; `hang` leaves the session manager's Inhibit calls
 * unanswered. `calls` fills with what it records; `say(line)`
 * makes it speak (a signal, a changed property) and resolves once it has.
 */
export async function startDesktopService(desktop, name, { systemBus = null, hang = false } = {}) {
  const script = path.join(root, 'tests/e2e/desktop_services.py');
  const env = systemBus ? { ...desktop.env, DBUS_SYSTEM_BUS_ADDRESS: systemBus } : desktop.env;
  const flags = [...(systemBus ? ['--system'] : []), ...(hang ? ['--hang'] : [])];
  const child = spawn('/usr/bin/python3', [script, ...flags, name], {
    env,
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  desktop.children.push(child);
  const service = { child, ready: false, calls: [], said: [], stderr: '' };
  child.stderr.on('data', (c) => (service.stderr += c));
  readline.createInterface({ input: child.stdout }).on('line', (line) => {
    if (line === 'ready') service.ready = true;
    else if (line.startsWith('{')) {
      const entry = JSON.parse(line);
      (entry.signal ? service.said : service.calls).push(entry);
    }
  });
  await waitFor(`the stand-in ${name}`, () => {
    if (child.exitCode !== null) throw new Error(`the stand-in ${name} ended: ${service.stderr}`);
    return service.ready;
  });
  service.say = async (line) => {
    const before = service.said.length;
    child.stdin.write(`${line}\n`);
    await waitFor(`the stand-in ${name} saying "${line}"`, () => service.said.length > before);
  };
  return service;
}
