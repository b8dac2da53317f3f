#!/usr/bin/env node
// Soak: plays the local station for a long time with the mini window open, the way a listener
// keeps it all day: the main window shown and hidden now and then, the station dropping the
// stream now and then and the listener pressing play again, a new song every half minute. It
// reads the memory (PSS and USS) of every process of the player, and of the bare floor program
// playing the same stream, every five seconds, and reports for each process (host, web,
// network) its growth per hour: the least-squares slope through the lowest reading of each
// five minutes after the warm-up. A script, not a test: `./scripts/bench` runs it.
//
//   node tests/e2e/soak.mjs [--minutes 180] [--warmup 10] [--lows 5] [--songs 30]
//                           [--mini 1] [--floor 1] [--floor-mode all] [--floor-gradients each]
//                           [--cycle 3] [--drops 7]
//                           [--main-shown 0] [--spectrum 1] [--notifications 1] [--covers 1]
//                           [--gc-log 0]
//                           [--env NAME=VALUE]... [--floor-env NAME=VALUE]... [--smoke]
//
// `--songs N` puts a new song on air every N seconds (0: the station's own rotation, every
// 30 s) and has the page ask for it at once, so a short N runs through a day's songs in an
// hour. `--lows N` is the span, in minutes, whose lowest reading counts: the bottom of the
// collector's saw-tooth, where a leak shows. `--cycle N` shows or hides the main window every N
// minutes, `--drops N` cuts the stream for five seconds every N minutes (with "Reconnect
// automatically" off the player stops with its error; the soak waits for that and presses
// play); 0 turns either off. The variants that tell which part of the player a growth comes
// with: `--mini 0` plays without the mini window, `--main-shown 1` shows the main window beside
// it from the start (its three visualizers drawing), `--floor 0` leaves the floor program out
// (`--floor-mode` runs it in another of its modes, e.g. `plain` or `audio`, and
// `--floor-gradients once` has it draw its bars with gradients made once, as the player does),
// `--spectrum 0` stops the main page handing the mini page its spectrum (`--spectrum N` hands
// it over N times a frame, so that a cost of each message shows N times sooner),
// `--notifications 0` turns song notifications off, `--covers 0` puts songs without a picture
// on air (with `--songs`), `--env NAME=VALUE` sets a variable for the player (and so for the
// engine's processes it starts, e.g. JSC_useGenerationalGC=true; `--floor-env` the same for the
// floor), and `--gc-log 1` has the script engine log its collections and reports the heap left
// after the last one of each minute and how many there have been.
// `--smoke` (or LUMRA_BENCH_SMOKE=1) runs half a minute of 15-second lows with a song every 5 s:
// its figures mean nothing; it fails when the soak cannot run.
//
// It holds the local station's fixed ports for its whole run; to soak beside other work, run
// it in a network namespace of its own: scripts/netns node tests/e2e/soak.mjs
import { spawn } from 'node:child_process';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import * as h from './harness.mjs';
import { station } from './station_kit.mjs';
import { family, memoryKiB, processKind, smoke } from './proc_stats.mjs';

const arg = (name, fallback) => {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
};
/** The NAME=VALUE pairs given after each `--${flag}`. */
const pairs = (flag) =>
  Object.fromEntries(
    process.argv
      .flatMap((a, i) => (a === `--${flag}` ? [process.argv[i + 1]] : []))
      .map((pair) => [pair.slice(0, pair.indexOf('=')), pair.slice(pair.indexOf('=') + 1)]),
  );
const envArgs = pairs('env');
const floorEnvArgs = pairs('floor-env');
const MINUTES = arg('minutes', smoke ? 0.5 : 180);
const WARMUP = arg('warmup', smoke ? 0 : 10);
const LOWS = arg('lows', smoke ? 0.25 : 5);
const SONG_SECONDS = arg('songs', smoke ? 5 : 0);
const WITH_MINI = arg('mini', 1) !== 0;
const WITH_FLOOR = arg('floor', 1) !== 0;
const word = (name, fallback) => {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const FLOOR_MODE = word('floor-mode', 'all');
const FLOOR_GRADIENTS = word('floor-gradients', 'each');
const CYCLE = arg('cycle', smoke ? 0.25 : 3);
const DROPS = arg('drops', smoke ? 0 : 7);
const MAIN_SHOWN = arg('main-shown', 0) !== 0;
const SPECTRUM_COPIES = arg('spectrum', 1);
const WITH_SPECTRUM = SPECTRUM_COPIES !== 0;
const WITH_NOTIFICATIONS = arg('notifications', 1) !== 0;
const WITH_COVERS = arg('covers', 1) !== 0;
const GC_LOG = arg('gc-log', 0) !== 0;
const SAMPLE_SECONDS = 5;
const OUTAGE_SECONDS = 5;
const MOUNT = '/listen/lumra-fm/radio.mp3';
const KINDS = ['host', 'web', 'network'];
const FLOOR = process.env.LUMRA_BENCH_FLOOR || path.join(h.root, 'build/local/tests/bench/lumra-bench-floor');

/** PSS and USS in MB of a family's processes, summed by kind (several web processes add up). */
function snapshot(root) {
  const out = {};
  for (const pid of family(root)) {
    const kind = processKind(pid);
    const m = kind === 'gone' ? null : memoryKiB(pid);
    if (!m) continue;
    out[kind] ??= { pss: 0, uss: 0 };
    out[kind].pss += m.pss / 1024;
    out[kind].uss += m.uss / 1024;
  }
  return out;
}

function lowest(a, b) {
  const out = structuredClone(a);
  for (const [kind, m] of Object.entries(b)) {
    if (!out[kind]) out[kind] = { ...m };
    else for (const measure of ['pss', 'uss']) out[kind][measure] = Math.min(out[kind][measure], m[measure]);
  }
  return out;
}

/** Least-squares slope of y over x. */
export function slope(xs, ys) {
  const n = xs.length;
  if (n < 2) return NaN;
  const mx = xs.reduce((a, b) => a + b, 0) / n;
  const my = ys.reduce((a, b) => a + b, 0) / n;
  let num = 0;
  let den = 0;
  for (let i = 0; i < n; i++) {
    num += (xs[i] - mx) * (ys[i] - my);
    den += (xs[i] - mx) ** 2;
  }
  return num / den;
}

const playerState = (app) =>
  app.eval(
    'main',
    'const s = window.__lumraTest.player.getState(); return { playing: s.isPlaying, busy: s.isLoading || s.isBuffering, error: s.error }',
  );

/** The main window shown or hidden, as from the tray; the mini window stays as it is. */
async function setMainShown(app, shown) {
  const op = shown ? 'window.show' : 'window.hide';
  await app.eval('main', `await window.__lumraHost.invoke(${JSON.stringify(op)}); return true`);
}

/**
 * The station cuts the stream and refuses it for a few seconds; the player stops with its
 * error, and the listener presses play once it has. Returns what the page showed meanwhile.
 */
async function dropAndPlayAgain(app) {
  await station.fault(MOUNT, { kind: 'outage', seconds: OUTAGE_SECONDS });
  await h.waitFor(
    'the player stopped with its error',
    async () => {
      const s = await playerState(app);
      return !s.playing && !s.busy && s.error !== null;
    },
    { timeout: 90000, interval: 500 },
  );
  const shown = (await playerState(app)).error;
  await sleep(OUTAGE_SECONDS * 1000);
  await app.eval('main', 'window.__lumraTest.player.getState().togglePlay(); return true');
  await h.waitFor(
    'playing again',
    async () => {
      const s = await playerState(app);
      return s.playing && !s.busy;
    },
    { timeout: 60000, interval: 500 },
  );
  return shown;
}

let songNumber = 0;
/** A new song on air, and the page told to ask for it now rather than at its next poll. */
async function nextSong(app) {
  songNumber++;
  if (WITH_COVERS) await station.advanceSong();
  else
    await station.playSong({
      title: `Soak song ${songNumber}`,
      artist: `Soak artist ${songNumber % 7}`,
      album: `Soak album ${songNumber % 3}`,
    });
  await app.eval('main', 'await window.__lumraTest.player.getState().fetchNowPlaying(); return true');
}

/** What the pages hold: elements, media elements and timing entries. */
const held = (app, label) =>
  app
    .eval(
      label,
      "return [document.getElementsByTagName('*').length, document.querySelectorAll('audio,video').length, performance.getEntries().length].join('/')",
    )
    .catch(() => '-');

/** Growth per hour of each kind and measure through the lows from minute `from`. */
function growth(lows, from = WARMUP) {
  const after = lows.filter((l) => l.minute >= from);
  const out = {};
  for (const kind of KINDS)
    for (const measure of ['pss', 'uss']) {
      const points = after.filter((l) => l.values[kind]);
      out[`${kind}.${measure}`] =
        slope(
          points.map((l) => l.minute),
          points.map((l) => l.values[kind][measure]),
        ) * 60;
    }
  return out;
}

const mb = (v) => (Number.isFinite(v) ? v.toFixed(1) : '-');
const line = (v) =>
  KINDS.filter((k) => v[k])
    .map((k) => `${k} ${v[k].pss.toFixed(0)}/${v[k].uss.toFixed(0)}`)
    .join(', ');

/** Each program's growth per hour so far, per process, PSS and USS. */
function report(lows, when) {
  for (const who of WITH_FLOOR ? ['player', 'floor'] : ['player']) {
    const g = growth(lows[who]);
    const counted = lows[who].filter((l) => l.minute >= WARMUP);
    const first = counted[0];
    const last = counted.at(-1);
    console.log(
      `${who}: ${when}growth per hour (PSS, USS) from ${counted.length} lows, minute ${WARMUP} to ${last ? last.minute.toFixed(0) : '-'}: ` +
        KINDS.map(
          (k) =>
            `${k} ${mb(g[`${k}.pss`])}, ${mb(g[`${k}.uss`])} MB` +
            (first?.values[k] && last?.values[k] ? ` (PSS ${first.values[k].pss.toFixed(0)} → ${last.values[k].pss.toFixed(0)})` : ''),
        ).join('; '),
    );
    // A warm-up (caches and compiled code filling) levels off; a leak grows as fast in the
    // second half as in the first.
    if (counted.length >= 4) {
      const half = counted[Math.floor(counted.length / 2)];
      const late = growth(lows[who], half.minute);
      console.log(
        `${who}: ${when}the second half, minute ${half.minute.toFixed(0)} to ${last.minute.toFixed(0)} (USS): ` +
          KINDS.map((k) => `${k} ${mb(late[`${k}.uss`])} MB`).join(', '),
      );
    }
  }
}

async function main() {
  const env = { ...envArgs, ...(GC_LOG ? { JSC_logGC: '1' } : {}) };
  const desktop = await h.startDesktop();
  let floorChild = null;
  try {
    const app = await h.launch(desktop, { env });
    // The script engine's collection log: the heap left after each collection (the last one
    // of each minute is printed).
    let heapAfter = '-';
    let collections = 0;
    if (GC_LOG)
      app.child.stderr.on('data', (chunk) => {
        for (const m of String(chunk).matchAll(/=> ([\d.]+)(kb|mb)/gi)) {
          heapAfter = `${(Number(m[1]) / (m[2].toLowerCase() === 'kb' ? 1024 : 1)).toFixed(1)} MB`;
          collections++;
        }
      });
    await app.waitForPage('main');
    // On by default; the drops below are what the listener sees without it.
    await app.eval('main', 'window.__lumraTest.player.getState().setAutoReconnect(false); return true');
    await app.eval('main', 'window.__lumraTest.player.getState().togglePlay(); return true');
    await h.waitFor('playing', () => app.eval('main', 'return window.__lumraTest.player.getState().isPlaying'), { timeout: 30000 });
    if (!WITH_NOTIFICATIONS) await app.eval('main', 'window.__lumraTest.ui.getState().setSongNotifications(false); return true');
    if (WITH_MINI) {
      await app.eval('main', "await window.__lumraHost.invoke('create_mini_player'); return true");
      await app.waitForPage('mini');
    }
    if (MAIN_SHOWN) await setMainShown(app, true);
    if (SPECTRUM_COPIES !== 1)
      // The main page's frames still run; only the hand-over to the mini page stops, or is
      // multiplied so that a cost of each message shows sooner.
      await app.eval(
        'main',
        `const send = BroadcastChannel.prototype.postMessage;
         BroadcastChannel.prototype.postMessage = function (m) { for (let i = 0; i < ${SPECTRUM_COPIES}; i++) send.call(this, m); };
         return true`,
      );
    if (WITH_FLOOR)
      floorChild = spawn(
        FLOOR,
        [`${h.stationBase}/listen/lumra-fm/radio.mp3`, FLOOR_MODE, '--acceleration', 'never', '--gradients', FLOOR_GRADIENTS],
        {
          env: { ...desktop.env, ...floorEnvArgs },
          stdio: 'ignore',
        },
      );

    const variant = [
      WITH_MINI ? 'mini shown' : 'no mini window',
      ...(MAIN_SHOWN ? ['main window shown at the start'] : []),
      SONG_SECONDS > 0 ? `a song every ${SONG_SECONDS} s` : "the station's songs (every 30 s)",
      `main window shown/hidden every ${CYCLE || '-'} min`,
      `stream cut every ${DROPS || '-'} min`,
      ...(WITH_SPECTRUM ? [] : ['no spectrum to the mini page']),
      ...(WITH_NOTIFICATIONS ? [] : ['song notifications off']),
      ...(WITH_COVERS ? [] : ['songs without pictures']),
      ...Object.entries(envArgs).map(([k, v]) => `${k}=${v}`),
      ...Object.entries(floorEnvArgs).map(([k, v]) => `floor ${k}=${v}`),
    ];
    console.log(
      `soak: ${MINUTES} min (${variant.join('; ')}); growth from the ${LOWS}-minute lows after minute ${WARMUP}; ` +
        'memory as PSS/USS in MB',
    );
    const lows = { player: [], floor: [] };
    let span = { player: {}, floor: {} };
    let largest = { kind: '', mb: 0 };
    let mainShown = !WITH_MINI || MAIN_SHOWN;
    // Growth is measured against the clock: a cut stream and the wait for it add to a minute.
    const started = Date.now();
    const clock = () => (Date.now() - started) / 60000;
    let nextSongAt = SONG_SECONDS > 0 ? SONG_SECONDS * 1000 : Infinity;
    // Read in periods of a minute (shorter when the lows' span is), one line each.
    const periodSeconds = Math.min(60, LOWS * 60);
    const every = (minutes, at) => minutes > 0 && at % Math.round(minutes * 60) === 0;
    for (let at = periodSeconds; at <= MINUTES * 60; at += periodSeconds) {
      const habits = [];
      if (every(CYCLE, at)) {
        mainShown = !mainShown;
        await setMainShown(app, mainShown);
        habits.push(`main ${mainShown ? 'shown' : 'hidden'}`);
      }
      if (every(DROPS, at)) habits.push(`stream cut ("${await dropAndPlayAgain(app)}"), playing again`);
      let p = {};
      let f = {};
      const periodEnds = started + at * 1000;
      while (Date.now() < periodEnds) {
        const wake = Math.min(periodEnds, started + nextSongAt, Date.now() + SAMPLE_SECONDS * 1000);
        await sleep(Math.max(0, wake - Date.now()));
        if (!app.running) throw new Error(`the player ended: ${app.stderr}`);
        if (Date.now() >= started + nextSongAt) {
          await nextSong(app);
          nextSongAt += SONG_SECONDS * 1000;
        }
        p = lowest(p, snapshot(app.child.pid));
        if (floorChild) f = lowest(f, snapshot(floorChild.pid));
      }
      span.player = lowest(span.player, p);
      span.floor = lowest(span.floor, f);
      for (const kind of KINDS) if (p[kind] && p[kind].pss > largest.mb) largest = { kind, mb: p[kind].pss };
      if (every(LOWS, at)) {
        // The span's lows stand at its middle.
        const minute = clock() - LOWS / 2;
        lows.player.push({ minute, values: span.player });
        lows.floor.push({ minute, values: span.floor });
        span = { player: {}, floor: {} };
        // The figures so far, so that a run stopped early still has them.
        if (lows.player.filter((l) => l.minute >= WARMUP).length >= 2) report(lows, 'so far, ');
      }
      const pages = `main ${await held(app, 'main')}${WITH_MINI ? `, mini ${await held(app, 'mini')}` : ''}`;
      console.log(
        `minute ${(at / 60).toFixed(periodSeconds < 60 ? 1 : 0).padStart(3)}  player: ${line(p)}  |  floor: ${line(f)}  |  ` +
          `elements/media/entries: ${pages}` +
          (GC_LOG ? `  |  heap after collection ${heapAfter} (${collections} collections)` : '') +
          (SONG_SECONDS > 0 ? `  |  songs ${songNumber}` : '') +
          (habits.length ? `  |  ${habits.join('; ')}` : ''),
      );
    }
    report(lows, '');
    console.log(`largest process of the player: ${largest.kind} ${largest.mb.toFixed(0)} MB`);
    if (lows.player.length < 2) throw new Error('fewer than two lows: the run was too short for a slope');
    await app.quit();
  } finally {
    floorChild?.kill('SIGKILL');
    await h.stopDesktop(desktop);
  }
}

main().catch((error) => {
  console.error(`soak: ${error.stack || error}`);
  process.exitCode = 1;
});
