// Helpers of the tray and start-at-login end-to-end tests: the stand-in StatusNotifierWatcher,
// D-Bus calls with gdbus, and X11 probes for the XEmbed tray.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { root, run, waitFor } from './harness.mjs';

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
  service.stop = async () => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    const exited = new Promise((resolve) => child.once('exit', resolve));
    child.kill('SIGTERM');
    await exited;
  };
  return service;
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
