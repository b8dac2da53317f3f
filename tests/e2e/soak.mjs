#!/usr/bin/env node
// Soak: plays the local station for a long time with the mini window open, the way a listener
// keeps it all day: the main window shown and hidden now and then, the station dropping the
// stream now and then and the listener pressing play again. It samples the memory (PSS) of
// every process of the player and of the bare floor program playing the same stream every five
// seconds, keeping each minute's lowest reading, and reports the growth per hour after the
// first ten minutes and the largest process. A script, not a test: run it before a release.
//
//   node tests/e2e/soak.mjs [--minutes 60] [--warmup 10] [--mini 0] [--floor 0]
//                           [--cycle 3] [--drops 7]
//
// `--cycle N` shows or hides the main window every N minutes, `--drops N` cuts the stream for
// five seconds every N minutes (the player, with "Reconnect automatically" off, stops with its
// error; the soak waits for that and presses play). 0 turns either off. `--mini 0` plays without
// the mini window, `--floor 0` leaves the floor program out: variants that tell which part of
// the player a growth comes with.
//
// It holds the local station's fixed ports for its whole run; to soak beside other work, run
// it in a network namespace of its own: unshare -n sh -c 'ip link set lo up; node tests/e2e/soak.mjs'
import { spawn } from "node:child_process";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

import * as h from "./harness.mjs";
import { station } from "./station_kit.mjs";
import { family, processKind, pssKiB } from "./proc_stats.mjs";

const arg = (name, fallback) => {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
};
const MINUTES = arg("minutes", 60);
const WARMUP = arg("warmup", 10);
const WITH_MINI = arg("mini", 1) !== 0;
const WITH_FLOOR = arg("floor", 1) !== 0;
const CYCLE = arg("cycle", 3);
const DROPS = arg("drops", 7);
const OUTAGE_SECONDS = 5;
const MOUNT = "/listen/lumra-fm/radio.mp3";
const FLOOR =
  process.env.LUMRA_BENCH_FLOOR ||
  path.join(h.root, "build/local/tests/bench/lumra-bench-floor");

/** PSS per process of a family, in MB, keyed "<kind>:<pid>". */
function snapshot(root) {
  const out = {};
  for (const pid of family(root)) {
    const k = processKind(pid);
    if (k !== "gone") out[`${k}:${pid}`] = pssKiB([pid]) / 1024;
  }
  return out;
}

function lowest(a, b) {
  const out = { ...b };
  for (const [k, v] of Object.entries(a))
    if (k in out) out[k] = Math.min(out[k], v);
  return out;
}

/** Least-squares slope of y over x. */
function slope(xs, ys) {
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

function growth(samples, key) {
  const after = samples.filter((s) => s.minute >= WARMUP);
  const ys = after.map((s) => key(s.values));
  return (
    slope(
      after.map((s) => s.minute),
      ys,
    ) * 60
  );
}

const playerState = (app) =>
  app.eval(
    "main",
    "const s = window.__lumraTest.player.getState(); return { playing: s.isPlaying, busy: s.isLoading || s.isBuffering, error: s.error }",
  );

/** The main window shown or hidden, as from the tray; the mini window stays as it is. */
async function setMainShown(app, shown) {
  const op = shown ? "window.show" : "window.hide";
  await app.eval(
    "main",
    `await window.__lumraHost.invoke(${JSON.stringify(op)}); return true`,
  );
}

/**
 * The station cuts the stream and refuses it for a few seconds; the player stops with its
 * error, and the listener presses play once it has. Returns what the page showed meanwhile.
 */
async function dropAndPlayAgain(app) {
  await station.fault(MOUNT, { kind: "outage", seconds: OUTAGE_SECONDS });
  await h.waitFor(
    "the player stopped with its error",
    async () => {
      const s = await playerState(app);
      return !s.playing && !s.busy && s.error !== null;
    },
    { timeout: 90000, interval: 500 },
  );
  const shown = (await playerState(app)).error;
  await sleep(OUTAGE_SECONDS * 1000);
  await app.eval(
    "main",
    "window.__lumraTest.player.getState().togglePlay(); return true",
  );
  await h.waitFor(
    "playing again",
    async () => {
      const s = await playerState(app);
      return s.playing && !s.busy;
    },
    { timeout: 60000, interval: 500 },
  );
  return shown;
}

async function main() {
  const desktop = await h.startDesktop();
  let floorChild = null;
  try {
    const app = await h.launch(desktop);
    await app.waitForPage("main");
    // On by default; the drops below are what the listener sees without it.
    await app.eval(
      "main",
      "window.__lumraTest.player.getState().setAutoReconnect(false); return true",
    );
    await app.eval(
      "main",
      "window.__lumraTest.player.getState().togglePlay(); return true",
    );
    await h.waitFor(
      "playing",
      () =>
        app.eval(
          "main",
          "return window.__lumraTest.player.getState().isPlaying",
        ),
      {
        timeout: 30000,
      },
    );
    if (WITH_MINI) {
      await app.eval(
        "main",
        "await window.__lumraHost.invoke('create_mini_player'); return true",
      );
      await app.waitForPage("mini");
    }
    if (WITH_FLOOR)
      floorChild = spawn(
        FLOOR,
        [
          `${h.stationBase}/listen/lumra-fm/radio.mp3`,
          "all",
          "--acceleration",
          "never",
        ],
        {
          env: desktop.env,
          stdio: "ignore",
        },
      );

    const samples = { player: [], floor: [] };
    console.log(
      `soak: ${MINUTES} min, growth measured after minute ${WARMUP}; ` +
        `main window shown/hidden every ${CYCLE || "-"} min, stream cut every ${DROPS || "-"} min`,
    );
    let mainShown = !WITH_MINI;
    let largest = { key: "", mb: 0 };
    // Growth is measured against the clock: a cut stream and the wait for it add to a minute.
    const started = Date.now();
    const clock = () => (Date.now() - started) / 60000;
    for (let minute = 1; minute <= MINUTES; minute++) {
      const habits = [];
      if (CYCLE > 0 && minute % CYCLE === 0) {
        mainShown = !mainShown;
        await setMainShown(app, mainShown);
        habits.push(`main ${mainShown ? "shown" : "hidden"}`);
      }
      if (DROPS > 0 && minute % DROPS === 0)
        habits.push(
          `stream cut ("${await dropAndPlayAgain(app)}"), playing again`,
        );
      // The lowest reading of each process within the minute: the bottom of the collector's
      // saw-tooth, which is where a leak shows.
      let p = {};
      let f = {};
      for (let i = 0; i < 12; i++) {
        await sleep(5000);
        if (!app.running) throw new Error(`the player ended: ${app.stderr}`);
        p = lowest(p, snapshot(app.child.pid));
        if (floorChild) f = lowest(f, snapshot(floorChild.pid));
      }
      samples.player.push({ minute: clock(), values: p });
      for (const [key, mb] of Object.entries(p))
        if (mb > largest.mb) largest = { key, mb };
      samples.floor.push({ minute: clock(), values: f });
      const line = (v) =>
        Object.entries(v)
          .map(([k, mb]) => `${k.split(":")[0]} ${mb.toFixed(0)}`)
          .join(", ");
      // What the pages hold: elements, media elements and timing entries.
      const held = async (label) =>
        app
          .eval(
            label,
            "return [document.getElementsByTagName('*').length, document.querySelectorAll('audio,video').length, performance.getEntries().length].join('/')",
          )
          .catch(() => "-");
      const pages = `main ${await held("main")}${WITH_MINI ? `, mini ${await held("mini")}` : ""}`;
      console.log(
        `minute ${String(minute).padStart(3)}  player: ${line(p)}  |  floor: ${line(f)}  |  elements/media/entries: ${pages}` +
          (habits.length ? `  |  ${habits.join("; ")}` : ""),
      );
    }
    const total = (v) => Object.values(v).reduce((a, b) => a + b, 0);
    const ofKind = (k) => (v) =>
      Object.entries(v).reduce(
        (a, [key, mb]) => (key.startsWith(k) ? a + mb : a),
        0,
      );
    for (const who of WITH_FLOOR ? ["player", "floor"] : ["player"]) {
      const s = samples[who];
      console.log(
        `${who}: growth per hour after minute ${WARMUP}: total ${growth(s, total).toFixed(1)} MB, ` +
          `web ${growth(s, ofKind("web")).toFixed(1)} MB, network ${growth(s, ofKind("network")).toFixed(1)} MB, ` +
          `host ${growth(s, ofKind("host")).toFixed(1)} MB`,
      );
    }
    console.log(
      `largest process of the player: ${largest.key.split(":")[0]} ${largest.mb.toFixed(0)} MB`,
    );
    await app.quit();
  } finally {
    floorChild?.kill("SIGKILL");
    await h.stopDesktop(desktop);
  }
}

main().catch((error) => {
  console.error(`soak: ${error.stack || error}`);
  process.exitCode = 1;
});
