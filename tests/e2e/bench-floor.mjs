#!/usr/bin/env node
// The player against the floor (tests/bench/floor.cpp: a bare WebKitGTK program playing the same
// stream through an analyser and drawing the same canvases), in one run on one stream, and
// what the player costs while nobody listens or looks. Figures and ratios only; never fails.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import * as h from './harness.mjs';
import { amount, sample } from './proc_stats.mjs';

const FLOOR = process.env.LUMRA_BENCH_FLOOR || path.join(h.root, 'build/local/tests/bench/lumra-bench-floor');
const STREAM = `${h.stationBase}/listen/lumra-fm/radio.mp3`;
const SETTLE_S = amount(4, 0);
const MEASURE_S = amount(Number(process.env.LUMRA_BENCH_SECONDS || 15), 0.5);

const fmt = (s) => `${s.cpu.toFixed(1)} % of a core, ${s.pss.toFixed(0)} MB PSS`;
const ratio = (a, b) => (b > 0 ? `${(a / b).toFixed(2)}×` : 'n/a');
const report = (what, value) => console.log(`${what.padEnd(64)} ${value}`);

async function floor(desktop, mode) {
  const started = Date.now();
  const child = spawn(FLOOR, [STREAM, mode, '--acceleration', 'never'], {
    env: desktop.env,
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  let out = '';
  // The page's own load event, on the engine's clock: the end point the player's launch is timed to.
  let loadEvent = null;
  const loadEventSeen = new Promise((resolve) => {
    child.stdout.on('data', (c) => {
      out += c;
      const m = /load-event (\d+)/.exec(out);
      if (m && loadEvent === null) {
        loadEvent = Number(m[1]) - started;
        resolve(loadEvent);
      }
    });
  });
  const loaded = await new Promise((resolve, reject) => {
    child.stdout.on('data', () => out.includes('loaded') && resolve(Date.now() - started));
    child.once('exit', (code) => reject(new Error(`the floor ended (${code})`)));
    setTimeout(() => reject(new Error('the floor did not load')), 30000).unref();
  });
  return { child, loaded, loadEvent: () => loadEventSeen, stop: () => child.kill('SIGKILL') };
}

async function floorFigures(desktop, mode) {
  const f = await floor(desktop, mode);
  try {
    await sleep(SETTLE_S * 1000);
    return await sample(f.child.pid, MEASURE_S);
  } finally {
    f.stop();
  }
}

const inPage = (app, body) => app.eval('main', `const t = window.__lumraTest; ${body}`);

async function setPlaying(app, playing) {
  await inPage(app, `if (t.player.getState().isPlaying !== ${playing}) t.player.getState().togglePlay(); return true;`);
  await h.waitFor('the playing state', () => inPage(app, `return t.player.getState().isPlaying === ${playing};`), {
    timeout: 30000,
  });
}

async function stopAfterPlay(app) {
  await setPlaying(app, true);
  await sleep(amount(2000, 200));
  await setPlaying(app, false);
}

const HELD_STILL = '.marquee-text { animation-play-state: paused !important; }';
const addStyle = (app, css) =>
  app.eval(
    'main',
    `const s = document.createElement('style'); s.textContent = ${JSON.stringify(css)}; document.head.append(s); return true;`,
  );

const invoke = (app, label, name) => app.eval(label, `await window.__lumraHost.invoke('${name}'); return true;`);

async function player(desktop, prepare) {
  const app = await h.launch(desktop);
  try {
    await app.waitForPage('main');
    await prepare(app);
    await sleep(SETTLE_S * 1000);
    return await sample(app.child.pid, MEASURE_S);
  } finally {
    await app.quit().catch(() => app.kill());
  }
}

async function launches(desktop) {
  const player = [];
  const bare = [];
  // Seven pairs: a single launch on this machine moves by a tenth either way.
  for (let i = 0; i < amount(7, 1); i++) {
    const started = Date.now();
    const app = await h.launch(desktop);
    await app.waitForPage('main');
    player.push((await app.eval('main', 'return performance.timing.loadEventEnd')) - started);
    await app.quit();
    const f = await floor(desktop, 'all');
    bare.push(await f.loadEvent());
    f.stop();
  }
  return { player: h.percentile(player, 50), floor: h.percentile(bare, 50) };
}

/** CPU (% of a core) of the hidden playing player and of the audio-only floor over the same windows. */
async function hiddenBesideFloor(desktop) {
  const f = await floor(desktop, 'audio');
  try {
    const app = await h.launch(desktop);
    try {
      await app.waitForPage('main');
      await setPlaying(app, true);
      await invoke(app, 'main', 'window.hide');
      await sleep(SETTLE_S * 1000);
      const windows = [];
      for (let i = 0; i < amount(3, 1); i++) {
        const [player, bare] = await Promise.all([sample(app.child.pid, MEASURE_S), sample(f.child.pid, MEASURE_S)]);
        windows.push({ player: player.cpu, floor: bare.cpu });
      }
      return windows;
    } finally {
      await app.quit().catch(() => app.kill());
    }
  } finally {
    f.stop();
  }
}

/**
 * The player prepared by `prepare` and the floor in `mode`, sampled together over the same seconds,
 * three windows; with `floorMode` null the player alone. CPU in % of a core per window.
 */
async function besideFloor(desktop, floorMode, prepare) {
  const f = floorMode ? await floor(desktop, floorMode) : null;
  try {
    const app = await h.launch(desktop);
    try {
      await app.waitForPage('main');
      await prepare(app);
      await sleep(SETTLE_S * 1000);
      const windows = [];
      for (let i = 0; i < 3; i++) {
        const [player, bare] = await Promise.all([
          sample(app.child.pid, MEASURE_S),
          f ? sample(f.child.pid, MEASURE_S) : null,
        ]);
        windows.push({ player: player.cpu, floor: bare ? bare.cpu : null });
      }
      return windows;
    } finally {
      await app.quit().catch(() => app.kill());
    }
  } finally {
    f?.stop();
  }
}

function reportBeside(what, windows) {
  if (windows[0].floor === null) {
    const cpu = windows.map((w) => w.player);
    report(what, `${cpu.map((c) => c.toFixed(1)).join(', ')} % of a core; median ${h.percentile(cpu, 50).toFixed(1)} %`);
    return;
  }
  const each = windows.map((w) => `${ratio(w.player, w.floor)} (${w.player.toFixed(1)} / ${w.floor.toFixed(1)} %)`);
  const median = h.percentile(
    windows.map((w) => w.player / w.floor),
    50,
  );
  report(what, `${each.join(', ')}; median ${ratio(median, 1)}`);
}

/** Runs `body` with the test desktop's GTK animations setting off (reduced motion), then on again. */
async function withReducedMotion(desktop, body) {
  const dir = path.join(desktop.env.XDG_CONFIG_HOME, 'gtk-3.0');
  const file = path.join(dir, 'settings.ini');
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(file, '[Settings]\ngtk-enable-animations=false\n');
  try {
    return await body();
  } finally {
    fs.rmSync(file, { force: true });
  }
}

/** Each state of the all-day table beside the floor that does the same visible work. */
async function allDayTable(desktop) {
  const openMini = async (app) => {
    await setPlaying(app, true);
    await invoke(app, 'main', 'create_mini_player');
    await app.waitForPage('mini');
  };
  reportBeside(
    'beside: playing, only the mini window / one 340×120 view playing + strip',
    await besideFloor(desktop, 'mini-alone', openMini),
  );
  reportBeside(
    'beside: playing, main on the home tab + mini / canvases + strip + home motion',
    await besideFloor(desktop, 'all-home', async (app) => {
      await openMini(app);
      await invoke(app, 'main', 'window.show');
    }),
  );
  reportBeside(
    'beside: stopped after a play, home tab shown / the home motion, silent',
    await besideFloor(desktop, 'home', stopAfterPlay),
  );
  reportBeside(
    'reduced motion: stopped after a play, home tab shown (goal ≤ 2 %)',
    await withReducedMotion(desktop, () => besideFloor(desktop, null, stopAfterPlay)),
  );
}

const TRAY_WINDOW_S = amount(60, 0.5);
const mb = (v) => `${v.toFixed(0)}`;

/** Goodvibes (a GTK and GStreamer radio player from Debian) playing the stream, out of sight. */
async function goodvibes(desktop) {
  const child = spawn('goodvibes', ['--background', STREAM], {
    env: { ...desktop.env, GSETTINGS_BACKEND: 'memory' },
    stdio: 'ignore',
  });
  // Playing once the sound server has an uncorked stream of it; the process that plays is the one
  // the sound server names (the one started may hand over to another).
  const pid = await h.waitFor(
    'goodvibes playing',
    async () => {
      const listed = JSON.parse(await h.run('pactl', ['--format=json', 'list', 'sink-inputs'], { env: desktop.env }));
      const stream = listed.find((i) => i.properties['application.process.binary'] === 'goodvibes' && !i.corked);
      return stream ? Number(stream.properties['application.process.id']) : null;
    },
    { timeout: 30000, interval: 250 },
  );
  return {
    child: { pid },
    stop: () => {
      for (const p of new Set([child.pid, pid])) {
        try {
          process.kill(p, 'SIGKILL');
        } catch {}
      }
    },
  };
}

/**
 * The player prepared by `prepare` beside another program (`other`: { child, stop }), sampled
 * together over the same seconds, three windows of TRAY_WINDOW_S; CPU, PSS and USS of each.
 */
async function besideProgram(desktop, other, prepare) {
  try {
    const app = await h.launch(desktop);
    try {
      await app.waitForPage('main');
      await prepare(app);
      await sleep(SETTLE_S * 1000);
      const windows = [];
      for (let i = 0; i < 3; i++) {
        const [player, beside] = await Promise.all([
          sample(app.child.pid, TRAY_WINDOW_S),
          sample(other.child.pid, TRAY_WINDOW_S),
        ]);
        windows.push({ player, beside });
      }
      return windows;
    } finally {
      await app.quit().catch(() => app.kill());
    }
  } finally {
    other.stop();
  }
}

function reportBesideProgram(what, windows) {
  const median = (pick) => h.percentile(windows.map(pick), 50);
  const cpu = windows.map((w) => `${w.player.cpu.toFixed(1)} / ${w.beside.cpu.toFixed(1)} %`).join(', ');
  report(
    what,
    `CPU ${cpu}; median ${ratio(median((w) => w.player.cpu / w.beside.cpu), 1)}; ` +
      `PSS ${mb(median((w) => w.player.pss))} / ${mb(median((w) => w.beside.pss))} MB, ` +
      `USS ${mb(median((w) => w.player.uss))} / ${mb(median((w) => w.beside.uss))} MB`,
  );
}

/** The tray state (playing, main hidden, no mini window) and the mini state, each beside its floor. */
async function trayRows(desktop) {
  const tray = async (app) => {
    await setPlaying(app, true);
    await invoke(app, 'main', 'window.hide');
  };
  console.log(`(player / the other program, both sampled together: three ${TRAY_WINDOW_S} s windows)`);
  reportBesideProgram('tray: playing, main hidden, no mini / goodvibes playing the same stream', await besideProgram(desktop, await goodvibes(desktop), tray));
  reportBesideProgram('tray: the same / a bare view playing a plain <audio> element', await besideProgram(desktop, await floor(desktop, 'plain'), tray));
  reportBesideProgram('tray: the same / a bare view playing through an analyser', await besideProgram(desktop, await floor(desktop, 'audio'), tray));
  reportBesideProgram(
    'mini: playing, only the mini window / one 340×120 view playing + strip',
    await besideProgram(desktop, await floor(desktop, 'mini-alone'), async (app) => {
      await setPlaying(app, true);
      await invoke(app, 'main', 'create_mini_player');
      await app.waitForPage('mini');
    }),
  );
}

async function main() {
  const desktop = await h.startDesktop();
  try {
    if (process.argv.includes('--all-day')) {
      // Only the all-day table's rows, each beside its floor.
      await allDayTable(desktop);
      return;
    }
    if (process.argv.includes('--tray')) {
      // Only the tray and mini rows beside their floors.
      await trayRows(desktop);
      return;
    }
    const start = await launches(desktop);
    report(
      `launch → the page's own load event, median of ${amount(7, 1)}: player / floor`,
      `${start.player} ms / ${start.floor} ms = ${ratio(start.player, start.floor)}`,
    );
    // Only the launch row.
    if (process.argv.includes('--launch')) return;
    console.log(`(each figure: ${MEASURE_S} s after ${SETTLE_S} s of settling; all of the program's processes)`);

    const floorAll = await floorFigures(desktop, 'all');
    const floorMini = await floorFigures(desktop, 'mini');
    const floorAudio = await floorFigures(desktop, 'audio');
    report('floor: playing, three canvases + mini strip', fmt(floorAll));
    report('floor: playing, mini strip only', fmt(floorMini));
    report('floor: playing through the analyser, nothing drawn', fmt(floorAudio));

    const shown = await player(desktop, async (app) => {
      await setPlaying(app, true);
      await invoke(app, 'main', 'create_mini_player');
      await app.waitForPage('mini');
      await invoke(app, 'main', 'window.show');
    });
    report(
      'player: playing, main shown (three visualizers) + mini',
      `${fmt(shown)}; CPU ${ratio(shown.cpu, floorAll.cpu)}, PSS ${ratio(shown.pss, floorAll.pss)} of the floor`,
    );
    const miniOnly = await player(desktop, async (app) => {
      await setPlaying(app, true);
      await invoke(app, 'main', 'create_mini_player');
      await app.waitForPage('mini');
    });
    report(
      'player: playing, only the mini window shown',
      `${fmt(miniOnly)}; CPU ${ratio(miniOnly.cpu, floorMini.cpu)}, PSS ${ratio(miniOnly.pss, floorMini.pss)} of the floor`,
    );
    const mainAlone = await player(desktop, async (app) => {
      await setPlaying(app, true);
    });
    report('player: playing, main window alone (no mini window)', fmt(mainAlone));
    report(
      'one web process: PSS with the mini window open − main window alone',
      `${(miniOnly.pss - mainAlone.pss).toFixed(0)} MB (main shown + mini: ${(shown.pss - mainAlone.pss).toFixed(0)} MB)`,
    );
    const hiddenPlaying = await player(desktop, async (app) => {
      await setPlaying(app, true);
      await invoke(app, 'main', 'window.hide');
    });
    report(
      'player: playing, main hidden, no mini window',
      `${fmt(hiddenPlaying)}; CPU ${ratio(hiddenPlaying.cpu, floorAudio.cpu)} of the audio-only floor`,
    );
    // The same two side by side in the same seconds: a figure taken minutes apart also
    // carries what the machine did meanwhile.
    const sideBySide = await hiddenBesideFloor(desktop);
    const windows = sideBySide.map(
      (w) => `${ratio(w.player, w.floor)} (${w.player.toFixed(1)} / ${w.floor.toFixed(1)} %)`,
    );
    const median = h.percentile(
      sideBySide.map((w) => w.player / w.floor),
      50,
    );
    report(
      `the same beside the audio-only floor, ${sideBySide.length} × ${MEASURE_S} s together`,
      `${windows.join(', ')}; median ${ratio(median, 1)}`,
    );
    const trayStopped = await player(desktop, async (app) => {
      await stopAfterPlay(app);
      await invoke(app, 'main', 'window.hide');
    });
    report('player: stopped in the tray after a play', fmt(trayStopped));
    const shownStopped = await player(desktop, stopAfterPlay);
    report('player: stopped after a play, main window shown', fmt(shownStopped));
    // What the home view's scrolling notices line costs on its own, and what the rest does.
    const floorNotices = await floorFigures(desktop, 'notices');
    report('floor: one scrolling line of text, silent', fmt(floorNotices));
    const shownStill = await player(desktop, async (app) => {
      await stopAfterPlay(app);
      await addStyle(app, HELD_STILL);
    });
    report('player: the same with the notices line held still', fmt(shownStill));
    // What is left once the carousel's cross-fades stop too, and what the pulsing dots cost on a
    // tab without the home view's motion: the parts a stopped, shown window pays for.
    const homeAtRest = await player(desktop, async (app) => {
      await stopAfterPlay(app);
      await addStyle(app, `${HELD_STILL} *, *::before, *::after { transition: none !important; }`);
    });
    report("player: the same with the carousel's cross-fades off too", fmt(homeAtRest));
    const scheduleTab = await player(desktop, async (app) => {
      await stopAfterPlay(app);
      await inPage(app, "t.ui.getState().setActiveTab('schedule'); return true;");
    });
    report('player: stopped after a play, main shown, schedule tab', fmt(scheduleTab));
    const scheduleNoDots = await player(desktop, async (app) => {
      await stopAfterPlay(app);
      await inPage(app, "t.ui.getState().setActiveTab('schedule'); return true;");
      // The live dots step their opacity from one timer; hidden, their steps repaint nothing.
      await addStyle(app, '.rounded-full[style*="opacity"] { display: none !important; }');
    });
    report('player: the same with the live dots hidden', fmt(scheduleNoDots));
    console.log(`(beside: both sampled together, ${MEASURE_S} s windows, three of them, player / floor)`);
    await allDayTable(desktop);
    await trayRows(desktop);
  } finally {
    await h.stopDesktop(desktop);
  }
}

main().catch((error) => {
  console.error(`bench-floor: ${error.stack || error}`);
  process.exitCode = 1;
});
