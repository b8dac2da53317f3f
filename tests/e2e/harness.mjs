// End-to-end harness: the real lumra-fm under a private X server, window manager, session
// bus, sound server and local station, driven through the test hook of a LUMRA_TEST_HOOKS
// build. Every test file builds one environment and tears it down in after(), failures too.
import { spawn, execFile } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const binary = process.env.LUMRA_FM_BIN || path.join(root, 'build/local/lumra-fm');
export const pageOrigin = 'lumra://localhost';
export const stationBase = 'http://127.0.0.1:8780';
export const serviceBase = 'http://127.0.0.1:8781';

const live = new Set(); // child processes to end however the run ends

process.on('exit', () => {
  for (const child of live) {
    try {
      process.kill(child.pid, 'SIGKILL');
    } catch {}
  }
});

function track(child) {
  live.add(child);
  child.once('exit', () => live.delete(child));
  return child;
}

export function run(command, args, options = {}) {
  return new Promise((resolve, reject) => {
    execFile(command, args, { encoding: 'utf8', timeout: 20000, ...options }, (error, stdout, stderr) => {
      if (error) {
        error.stdout = stdout;
        error.stderr = stderr;
        reject(error);
      } else resolve(stdout);
    });
  });
}

export async function waitFor(what, probe, { timeout = 20000, interval = 100 } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
    }
    await sleep(interval);
  }
}

/**
 * Checks that `probe` stays true for `ms`, reading it every `interval`; throws at the first
 * read that is not. For what must not happen, once a positive sign has shown that it had the
 * time to.
 */
export async function holdsFor(what, probe, ms, { interval = 100 } = {}) {
  const end = Date.now() + ms;
  for (;;) {
    if (!(await probe())) throw new Error(`no longer ${what}`);
    if (Date.now() >= end) return;
    await sleep(Math.min(interval, end - Date.now()));
  }
}

async function stop(child, signal = 'SIGTERM') {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  child.kill(signal);
  const exited = once(child, 'exit');
  const timedOut = sleep(3000).then(() => 'timeout');
  if ((await Promise.race([exited, timedOut])) === 'timeout') {
    child.kill('SIGKILL');
    await exited;
  }
}

function lines(stream, onLine) {
  let buffer = '';
  stream.setEncoding('utf8');
  stream.on('data', (chunk) => {
    buffer += chunk;
    let at;
    while ((at = buffer.indexOf('\n')) >= 0) {
      onLine(buffer.slice(0, at));
      buffer = buffer.slice(at + 1);
    }
  });
}

/**
 * A private desktop: Xvfb (1920×1080) and openbox, or with `wayland` a headless weston
 * (see startWeston); a D-Bus session, PulseAudio with a null sink and (unless station: false)
 * the local station on its default ports. On X11 `windowManager: 'xfwm4'` runs Xfce's window
 * manager instead of openbox, compositing the screen with `compositor` (openbox has no
 * compositor and does not take part in the toolkit's window shadows, _GTK_FRAME_EXTENTS).
 * `stationArgs` go to tools/station/run (`['--tone', '440']`: a steady tone instead of the tracks).
 */
export async function startDesktop({
  station = true,
  stationArgs = [],
  wayland = null,
  windowManager = 'openbox',
  compositor = false,
} = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'lumra-e2e-'));
  const home = path.join(dir, 'home');
  const runtime = path.join(dir, 'run');
  for (const d of [home, runtime]) fs.mkdirSync(d, { recursive: true, mode: 0o700 });
  // weston refuses a runtime folder others may enter, whatever the umask made of it.
  fs.chmodSync(runtime, 0o700);
  const desktop = {
    dir,
    children: [],
    dbusPid: null,
    env: {
      PATH: process.env.PATH,
      LANG: 'C.UTF-8',
      HOME: home,
      XDG_RUNTIME_DIR: runtime,
      XDG_CONFIG_HOME: path.join(home, '.config'),
      XDG_DATA_HOME: path.join(home, '.local/share'),
      XDG_CACHE_HOME: path.join(home, '.cache'),
      XDG_STATE_HOME: path.join(home, '.local/state'),
      NO_AT_BRIDGE: '1',
      // A sanitized build (scripts/sanitize) reads its options from these.
      ...Object.fromEntries(
        ['ASAN_OPTIONS', 'UBSAN_OPTIONS', 'LSAN_OPTIONS'].filter((k) => process.env[k]).map((k) => [k, process.env[k]]),
      ),
    },
  };
  try {
    if (wayland) {
      await startWeston(desktop, wayland);
    } else {
      await startXvfb(desktop);
    }

    // No notification service unless a test starts one: an installed daemon the bus would start
    // on demand (dunst) would otherwise put its bubbles on the test's screen. The private data
    // folder's service files come first, so this one, which fails, stands in for any other.
    const services = path.join(desktop.env.XDG_DATA_HOME, 'dbus-1/services');
    fs.mkdirSync(services, { recursive: true });
    fs.writeFileSync(
      path.join(services, 'org.freedesktop.Notifications.service'),
      '[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=/bin/false\n',
    );

    const bus = await run('dbus-daemon', ['--session', '--fork', '--print-address=1', '--print-pid=1'], {
      env: desktop.env,
    });
    const [address, pid] = bus.trim().split('\n');
    desktop.env.DBUS_SESSION_BUS_ADDRESS = address.trim();
    desktop.dbusPid = Number(pid);

    if (!wayland && windowManager === 'xfwm4') {
      // xfwm4 owns the compositing manager selection by the time it names itself the window
      // manager, so a program started after that sees a composited screen.
      // Its settings daemon is started here rather than by the bus, so that it is stopped
      // with the desktop instead of writing into the home folder while it is removed.
      const settings = track(spawn(xfconfd(), [], { env: desktop.env, stdio: 'ignore' }));
      desktop.children.push(settings);
      // The daemon takes a while to answer on a busy machine.
      const args = [`--compositor=${compositor ? 'on' : 'off'}`, '--sm-client-disable'];
      const xfwm4 = track(spawn('xfwm4', args, { env: desktop.env, stdio: 'ignore' }));
      desktop.children.push(xfwm4);
      await waitForWindowManager(desktop, { timeout: 60000, child: xfwm4 });
    } else if (!wayland) {
      // Several desktops start at once under tests/e2e/run; on a loaded machine that takes time,
      // and now and then openbox ends at once with status 1 and says nothing: start it once more.
      for (let attempt = 1; ; attempt++) {
        const openbox = track(spawn('openbox', ['--sm-disable'], { env: desktop.env, stdio: ['ignore', 'ignore', 'pipe'] }));
        openbox.log = '';
        openbox.stderr.on('data', (chunk) => (openbox.log = (openbox.log + chunk).slice(-2000)));
        desktop.children.push(openbox);
        try {
          await waitForWindowManager(desktop, { timeout: 60000, child: openbox });
          break;
        } catch (error) {
          if (attempt >= 2 || openbox.exitCode === null) throw error;
        }
      }
    }

    const pulse = track(
      spawn(
        'pulseaudio',
        ['-n', '--daemonize=no', '--exit-idle-time=-1', '--load=module-null-sink', '--load=module-native-protocol-unix'],
        { env: desktop.env, stdio: 'ignore' },
      ),
    );
    desktop.children.push(pulse);
    await waitFor('the sound server', () => fs.existsSync(path.join(runtime, 'pulse/native')), { timeout: 10000 }).catch(
      () => {}, // playback tests need it; the window tests do not
    );

    if (station) {
      // Another run of the suite on this machine may hold the station's fixed ports; wait
      // for it rather than fail on EADDRINUSE.
      await waitFor('the station ports to be free', async () => (await portFree(8780)) && (await portFree(8781)), {
        timeout: 300000,
        interval: 1000,
      });
      const child = track(
        spawn(path.join(root, 'tools/station/run'), stationArgs, { env: { ...process.env, ...desktop.env }, stdio: ['ignore', 'pipe', 'pipe'] }),
      );
      desktop.children.push(child);
      let log = '';
      child.stderr.on('data', (chunk) => {
        log = (log + chunk).slice(-4000);
      });
      await new Promise((resolve, reject) => {
        lines(child.stdout, (line) => {
          if (line.trim() === 'ready') resolve();
        });
        child.once('exit', (code) => reject(new Error(`the local station ended (${code}): ${log}`)));
        setTimeout(() => reject(new Error(`the local station did not get ready: ${log}`)), 60000).unref();
      });
    }
  } catch (error) {
    await stopDesktop(desktop);
    throw error;
  }
  return desktop;
}

async function startXvfb(desktop) {
  desktop.env.GDK_BACKEND = 'x11';
  // -displayfd lets the server pick a free display and tell us which.
  const xvfb = track(
    spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
    }),
  );
  desktop.children.push(xvfb);
  const display = await new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    xvfb.once('exit', (code) => reject(new Error(`Xvfb ended (${code})`)));
  });
  desktop.env.DISPLAY = display;
  desktop.display = display;
}

/**
 * A Wayland session as a listener's desktop starts one, without a screen: weston's headless
 * backend on a socket of its own in the private runtime folder (WAYLAND_DISPLAY, and
 * XDG_SESSION_TYPE=wayland). With `xwayland: true` weston also serves X11 clients through
 * XWayland (started by weston on the first X11 connection): DISPLAY names it, and the tests
 * wait until its window manager (weston's own) answers. No GDK_BACKEND: the program chooses.
 */
async function startWeston(desktop, { xwayland = false } = {}) {
  const socket = 'wayland-lumra';
  desktop.env.WAYLAND_DISPLAY = socket;
  desktop.env.XDG_SESSION_TYPE = 'wayland';
  const args = [
    '--backend=headless-backend.so',
    `--socket=${socket}`,
    '--width=1920',
    '--height=1080',
    '--idle-time=0', // no screen lock in the middle of a test
    '--no-config',
    ...(xwayland ? ['--xwayland'] : []),
  ];
  const weston = track(spawn('weston', args, { env: desktop.env, stdio: ['ignore', 'ignore', 'pipe'] }));
  desktop.children.push(weston);
  let log = '';
  const display = await new Promise((resolve, reject) => {
    const listening = path.join(desktop.env.XDG_RUNTIME_DIR, socket);
    const timer = setTimeout(() => reject(new Error(`weston did not get ready: ${log}`)), 20000);
    timer.unref();
    lines(weston.stderr, (line) => {
      log = (log + line + '\n').slice(-4000);
      const xserver = /xserver listening on display (:\d+)/.exec(line);
      if (xserver) {
        clearTimeout(timer);
        resolve(xserver[1]);
      }
    });
    weston.once('exit', (code) => reject(new Error(`weston ended (${code}): ${log}`)));
    if (!xwayland) {
      waitFor('the Wayland socket', () => fs.existsSync(listening), { timeout: 20000 }).then(() => {
        clearTimeout(timer);
        resolve(null);
      }, reject);
    }
  });
  desktop.weston = weston;
  desktop.westonLog = () => log;
  if (display) {
    desktop.env.DISPLAY = display;
    desktop.display = display;
    // The first X11 client starts XWayland, which takes a moment; weston's window manager
    // then marks the root window.
    await waitForWindowManager(desktop);
  }
}

/**
 * Stops weston (and with it its XWayland window manager) until the returned function is
 * called. weston's window manager rewrites a window's _NET_WM_STATE when it maps the window,
 * keeping only the states it implements; a window mapped meanwhile waits, unmapped, with the
 * properties its client wrote for the window manager to read.
 */
export function freezeWeston(desktop) {
  desktop.weston.kill('SIGSTOP');
  let thawed = false;
  return () => {
    if (!thawed) desktop.weston.kill('SIGCONT');
    thawed = true;
  };
}

/** Xfce's settings daemon, which Debian keeps under the architecture's library folder. */
function xfconfd() {
  const found = fs
    .readdirSync('/usr/lib')
    .map((dir) => path.join('/usr/lib', dir, 'xfce4/xfconf/xfconfd'))
    .find((file) => fs.existsSync(file));
  if (!found) throw new Error('xfconfd is missing (package xfconf)');
  return found;
}

function waitForWindowManager(desktop, { timeout, child } = {}) {
  return waitFor(
    'the window manager',
    async () => {
      if (child && child.exitCode !== null) throw new Error(`it ended (${child.exitCode}) ${child.log ?? ''}`);
      return (await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env: desktop.env })).includes('window id');
    },
    { timeout },
  );
}

function portFree(port) {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.once('error', () => resolve(false));
    server.listen(port, '127.0.0.1', () => server.close(() => resolve(true)));
  });
}

export async function stopDesktop(desktop) {
  for (const app of desktop.apps ?? []) await app.kill();
  for (const child of [...desktop.children].reverse()) await stop(child);
  if (desktop.dbusPid) {
    try {
      process.kill(desktop.dbusPid, 'SIGTERM');
    } catch {}
  }
  fs.rmSync(desktop.dir, { recursive: true, force: true });
}

let launches = 0;

/** Starts lumra-fm in the desktop; resolves once the test hook answers. */
export async function launch(desktop, { args = [], hook = true, env = {} } = {}) {
  const socket = path.join(desktop.dir, `hook-${++launches}.sock`);
  const child = track(
    spawn(binary, args, {
      env: { ...desktop.env, ...(hook ? { LUMRA_TEST_SOCKET: socket } : {}), ...env },
      stdio: ['ignore', 'pipe', 'pipe'],
    }),
  );
  const app = new App(child, socket);
  desktop.apps = [...(desktop.apps ?? []), app];
  if (hook) await app.connect();
  return app;
}

export class App {
  constructor(child, socket) {
    this.child = child;
    this.socket = socket;
    this.stdout = '';
    this.stderr = '';
    child.stdout.on('data', (c) => (this.stdout += c));
    child.stderr.on('data', (c) => (this.stderr = (this.stderr + c).slice(-20000)));
    this.exited = new Promise((resolve) =>
      child.once('exit', (code, signal) => resolve({ code, signal })),
    );
    this.pending = new Map();
    this.nextId = 1;
    // The program's web processes can keep the hook's connection open after it ended, so a
    // request would otherwise wait for its time-out and hide why.
    child.once('exit', () => {
      for (const waiter of this.pending.values()) waiter.reject(this.endedError());
      this.pending.clear();
    });
  }

  endedError() {
    const how = this.child.signalCode ?? this.child.exitCode;
    return new Error(`lumra-fm ended (${how}) with a request waiting: ${this.stderr.slice(-2000)}`);
  }

  get running() {
    return this.child.exitCode === null && this.child.signalCode === null;
  }

  async connect() {
    this.connection = await waitFor('the test hook socket', async () => {
      if (!this.running) throw new Error(`lumra-fm ended (${this.child.exitCode}): ${this.stderr}`);
      if (!fs.existsSync(this.socket)) return null;
      return new Promise((resolve) => {
        const c = net.createConnection(this.socket, () => resolve(c));
        c.once('error', () => resolve(null));
      });
    });
    this.connection.on('error', () => {});
    lines(this.connection, (line) => {
      const reply = JSON.parse(line);
      const waiter = this.pending.get(reply.id);
      if (!waiter) return;
      this.pending.delete(reply.id);
      if (reply.ok) waiter.resolve(reply.value);
      else waiter.reject(new Error(reply.error));
    });
    this.connection.on('close', () => {
      for (const waiter of this.pending.values()) waiter.reject(new Error('the test hook closed'));
      this.pending.clear();
    });
  }

  request(message, { timeout = 30000 } = {}) {
    const id = this.nextId++;
    if (!this.running) return Promise.reject(this.endedError());
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.pending.delete(id);
        reject(new Error(`no reply from the test hook within ${timeout} ms`));
      }, timeout);
      this.pending.set(id, {
        resolve: (v) => (clearTimeout(timer), resolve(v)),
        reject: (e) => (clearTimeout(timer), reject(e)),
      });
      this.connection.write(JSON.stringify({ id, ...message }) + '\n');
    });
  }

  /** Runs an async function body in the window's page; resolves with its JSON value. */
  eval(window, script, options) {
    return this.request({ window, script }, options);
  }

  /**
   * Calls a host command from the window's page as the page does; resolves with
   * `{ ok: true, value }` or, when the host rejects it, `{ ok: false, error }` (its text).
   */
  invoke(window, name, args = {}) {
    return this.eval(
      window,
      `try { return { ok: true, value: await window.__lumraHost.invoke(${JSON.stringify(name)}, ${JSON.stringify(args)}) }; }
       catch (e) { return { ok: false, error: e.message }; }`,
    );
  }

  windows() {
    return this.request({ op: 'windows' });
  }

  async window(label) {
    return (await this.windows()).find((w) => w.label === label);
  }

  /** Whether each window is shown, by label: `{ main: true, mini: false }`. */
  async shown() {
    const out = {};
    for (const w of await this.windows()) out[w.label] = w.visible;
    return out;
  }

  /** Waits until the window's page has loaded and the host's script is in place. */
  async waitForPage(label = 'main', timeout = 30000) {
    await waitFor(`the ${label} page`, async () => {
      if (!this.running) throw new Error(`lumra-fm ended: ${this.stderr}`);
      return this.eval(label, "return document.readyState === 'complete' && typeof window.__lumraHost === 'object'", {
        timeout: 5000,
      });
    }, { timeout, interval: 150 });
  }

  /** As the tray's Quit. */
  async quit() {
    await this.request({ op: 'quit' });
    return this.exited;
  }

  async kill() {
    this.connection?.destroy();
    await stop(this.child);
  }
}

/** An X11 property of a window, as xprop prints it. */
export function xprop(desktop, xid, property) {
  return run('xprop', ['-id', String(xid), property], { env: desktop.env });
}

/** Absolute position and size of a window as xwininfo reports them. */
export async function geometry(desktop, xid) {
  const text = await run('xwininfo', ['-id', String(xid)], { env: desktop.env });
  const get = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(text)[1]);
  return {
    x: get('Absolute upper-left X'),
    y: get('Absolute upper-left Y'),
    width: get('Width'),
    height: get('Height'),
    mapped: /Map State:\s+IsViewable/.test(text),
  };
}

/** Whether the window manager frames the window (a decorated window gets a frame). */
export async function frameExtents(desktop, xid) {
  const text = await xprop(desktop, xid, '_NET_FRAME_EXTENTS');
  const m = /=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)/.exec(text);
  return m ? m.slice(1).map(Number) : null;
}

/**
 * The margin the toolkit keeps around a window for its own decoration (the shadow under a
 * compositor): [left, right, top, bottom], or null without one.
 */
export async function gtkFrameExtents(desktop, xid) {
  const text = await xprop(desktop, xid, '_GTK_FRAME_EXTENTS');
  const m = /=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)/.exec(text);
  return m ? m.slice(1).map(Number) : null;
}

/** An EWMH close request (_NET_CLOSE_WINDOW), as the system's close command sends. */
export function closeRequest(desktop, xid) {
  return run('wmctrl', ['-i', '-c', `0x${Number(xid).toString(16)}`], { env: desktop.env });
}

/** The X11 id of the window the window manager says is active (_NET_ACTIVE_WINDOW), or 0. */
export async function activeWindow(desktop) {
  const text = await run('xprop', ['-root', '_NET_ACTIVE_WINDOW'], { env: desktop.env });
  const m = /window id # (0x[0-9a-f]+)/.exec(text);
  return m ? Number(m[1]) : 0;
}

/** Top-level client windows the window manager knows of. */
export async function clientList(desktop) {
  const text = await run('xprop', ['-root', '_NET_CLIENT_LIST'], { env: desktop.env });
  return [...text.matchAll(/0x[0-9a-f]+/g)].map((m) => Number(m[0]));
}

export function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  if (sorted.length === 0) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

/**
 * Watches the _NET_WM_STATE change requests (maximize, minimize, above, ...) that clients
 * send to the window manager; `stop()` ends the watch and resolves with the X11 ids of the
 * windows they asked for, one per request.
 */
export async function watchStateRequests(desktop) {
  const child = track(
    spawn('stdbuf', ['-oL', 'xev', '-root', '-event', 'substructure'], { env: desktop.env, stdio: ['ignore', 'pipe', 'ignore'] }),
  );
  let text = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => (text += chunk));
  // Ready once it sees a request of our own (switching to the desktop already shown).
  await waitFor('the request watch', async () => {
    await run('xdotool', ['set_desktop', '0'], { env: desktop.env });
    return text.includes('_NET_CURRENT_DESKTOP');
  });
  return {
    async stop() {
      // One more request of our own: once the watch shows it, it has shown every one before.
      const seen = text.split('_NET_CURRENT_DESKTOP').length;
      await waitFor('the request watch to catch up', async () => {
        await run('xdotool', ['set_desktop', '0'], { env: desktop.env });
        return text.split('_NET_CURRENT_DESKTOP').length > seen;
      });
      await stop(child);
      return [...text.matchAll(/ClientMessage event[^\n]*window (0x[0-9a-f]+),\s*\n\s*message_type 0x[0-9a-f]+ \(_NET_WM_STATE\)/g)].map(
        (m) => Number(m[1]),
      );
    },
  };
}

/**
 * A real pointer click at a point of the screen. The pointer moves there first and the click
 * waits for the move, unless it is there already (a move to where it is sends nothing to wait
 * for).
 */
export async function clickAt(desktop, x, y, button = '1') {
  const at = await run('xdotool', ['getmouselocation', '--shell'], { env: desktop.env });
  const now = (name) => Number(new RegExp(`^${name}=(-?\\d+)$`, 'm').exec(at)?.[1]);
  if (now('X') !== x || now('Y') !== y) {
    await run('xdotool', ['mousemove', '--sync', String(x), String(y)], { env: desktop.env });
  }
  await run('xdotool', ['click', button], { env: desktop.env });
}

/** Where a point of a window's page (CSS pixels) is on the screen. */
export async function onScreen(desktop, app, label, x, y) {
  const ratio = await app.eval(label, 'return window.devicePixelRatio');
  const g = await geometry(desktop, (await app.window(label)).xid);
  return [Math.round(g.x + x * ratio), Math.round(g.y + y * ratio)];
}

/**
 * A real pointer click at the centre of an element of a window's page: `target` is a selector,
 * or `{ expression }`, script text that finds the element. With `scroll` the element is
 * scrolled into view first.
 */
export async function clickIn(desktop, app, label, target, { scroll = false } = {}) {
  const find = typeof target === 'string' ? `document.querySelector(${JSON.stringify(target)})` : target.expression;
  const rect = await app.eval(
    label,
    `const el = ${find};
     if (!el) return null;
     ${scroll ? "el.scrollIntoView({ block: 'center' }); await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));" : ''}
     const r = el.getBoundingClientRect();
     return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
  );
  if (!rect) throw new Error(`nothing matches ${typeof target === 'string' ? target : target.expression} in the ${label} window`);
  await clickAt(desktop, ...(await onScreen(desktop, app, label, rect.x, rect.y)));
}

/**
 * Waits until an element and everything in it have finished their CSS transitions and
 * animations that end (a fade, a change of width), so that a click meets it where it stays.
 */
export function settled(app, label, selector, options) {
  return waitFor(
    `${selector} to settle`,
    () =>
      app.eval(
        label,
        `const el = document.querySelector(${JSON.stringify(selector)});
         return !!el && el.getAnimations({ subtree: true }).every(
           (a) => a.playState !== 'running' || a.effect?.getComputedTiming().endTime === Infinity);`,
      ),
    options,
  );
}
