#!/usr/bin/env node
// Figures of the real program under Xvfb: start-up, command round trip, relay latency between
// the two windows, and fetch_json against curl. It reports; it never fails on time.
import { execFile } from 'node:child_process';

import * as h from './harness.mjs';
import { amount, cpuTicks, family, pssKiB } from './proc_stats.mjs';

const median = (v) => h.percentile(v, 50);
const ms = (v) => `${v.toFixed(1)} ms`;
const rows = [];
const report = (what, value) => {
  rows.push([what, value]);
  console.log(`${what.padEnd(58)} ${value}`);
};

async function launchToLoad(desktop, acceleration) {
  const times = [];
  for (let i = 0; i < amount(3, 1); i++) {
    const started = Date.now();
    const app = await h.launch(desktop, { env: acceleration ? { LUMRA_TEST_ACCELERATION: acceleration } : {} });
    await app.waitForPage('main');
    const loadEnd = await app.eval('main', 'return performance.timing.loadEventEnd');
    times.push(loadEnd - started);
    await app.quit();
  }
  return times;
}

// Memory and CPU of the whole program while the main window plays and the mini window mirrors.
async function whilePlaying(desktop, acceleration, { mainShown = false } = {}) {
  const app = await h.launch(desktop, { env: acceleration ? { LUMRA_TEST_ACCELERATION: acceleration } : {} });
  try {
    await app.waitForPage('main');
    const hasHook = await app.eval('main', 'return typeof window.__lumraTest === "object"');
    if (!hasHook) return 'the page has no test hook; skipped';
    await app.eval('main', 'window.__lumraTest.player.getState().togglePlay(); return true');
    await h.waitFor('playing', () => app.eval('main', 'return window.__lumraTest.player.getState().isPlaying'), { timeout: 30000 });
    await app.eval('main', "await window.__lumraHost.invoke('create_mini_player'); return true");
    await app.waitForPage('mini');
    if (mainShown) await app.eval('main', "await window.__lumraHost.invoke('window.show'); return true");
    await new Promise((r) => setTimeout(r, amount(3000, 0)));
    const pids = family(app.child.pid);
    const hz = 100; // USER_HZ on Linux
    const t0 = cpuTicks(pids);
    const seconds = amount(30, 1);
    await new Promise((r) => setTimeout(r, seconds * 1000));
    const cpu = ((cpuTicks(pids) - t0) / hz / seconds) * 100;
    return `${(pssKiB(pids) / 1024).toFixed(0)} MB PSS, ${cpu.toFixed(0)} % of a core (${pids.length} processes, ${seconds} s)`;
  } finally {
    await app.quit().catch(() => app.kill());
  }
}

async function main() {
  const desktop = await h.startDesktop();
  try {
    const chosen = await launchToLoad(desktop, null);
    report(
      'launch → main page load event (policy chosen from GL)',
      `${chosen.map((t) => ms(t)).join(', ')} (median ${ms(median(chosen))})`,
    );
    const always = await launchToLoad(desktop, 'always');
    report(
      'launch → main page load event (GPU compositing forced)',
      `${always.map((t) => ms(t)).join(', ')} (median ${ms(median(always))})`,
    );

    report('playing, mini open, main hidden (policy chosen from GL)', await whilePlaying(desktop, null));
    report('playing, mini open, main shown (policy chosen from GL)', await whilePlaying(desktop, null, { mainShown: true }));
    report('playing, mini open, main hidden (GPU compositing forced)', await whilePlaying(desktop, 'always'));

    const app = await h.launch(desktop);
    await app.waitForPage('main');

    // The main window shown on the home tab, stopped (its notices line, cross-fades and dots
    // moving), and hidden: both pages share one thread with that motion's repaints.
    const calls = amount(2000, 20);
    const storeGet = async (state) => {
      const trips = await app.eval(
        'main',
        `await window.__lumraHost.invoke('store_set', { key: 'bench', value: 'v' });
         const out = [];
         for (let i = 0; i < ${calls}; i++) {
           const t = performance.now();
           await window.__lumraHost.invoke('store_get', { key: 'bench' });
           out.push(performance.now() - t);
         }
         return out;`,
        { timeout: 120000 },
      );
      // The engine rounds performance.now() to whole milliseconds, so the mean says more than p50.
      const mean = trips.reduce((a, b) => a + b, 0) / trips.length;
      report(
        `store_get round trip from the page, main ${state} (${calls} calls)`,
        `mean ${mean.toFixed(2)} ms, p50 ${ms(h.percentile(trips, 50))}, p99 ${ms(h.percentile(trips, 99))}`,
      );
    };
    await storeGet('shown');
    await app.eval('main', "await window.__lumraHost.invoke('window.hide'); return true");
    await storeGet('hidden');

    await app.eval('main', "await window.__lumraHost.invoke('create_mini_player'); return true");
    await app.waitForPage('mini');
    // The spectrum's own way (the pages' broadcast channel), then the host's relay command for
    // comparison: the same payloads, one a frame, timed from send to arrival. A shown main page
    // sends from its animation frames, a hidden one from its 16 ms timer, as the player does.
    const frames = amount(600, 30);
    const channel = [
      "const c = new BroadcastChannel('lumra-spectrum'); c.onmessage = (e) => take(e.data);",
      "const c = new BroadcastChannel('lumra-spectrum'); const send = (json) => c.postMessage(json);",
    ];
    const host = [
      "await window.__lumraHost.listen('radio-freq-data', (p) => take(p));",
      "const send = (json) => window.__lumraHost.invoke('relay_freq_data', { json }).catch(() => {});",
    ];
    const relays = [
      ["on the pages' channel, main hidden", false, ...channel],
      ["on the pages' channel, main shown", true, ...channel],
      ['through the host, main shown', true, ...host],
    ];
    for (const [way, shown, listen, sender] of relays) {
      if (shown) await app.eval('main', "await window.__lumraHost.invoke('window.show'); return true");
      await app.eval(
        'mini',
        `window.__arrivals = [];
         window.__take = true;
         const take = (p) => {
           if (!window.__take) return;
           const now = performance.timeOrigin + performance.now();
           window.__arrivals.push([JSON.parse(p)[0], now]);
         };
         ${listen}
         return true;`,
      );
      const sent = await app.eval(
        'main',
        `${sender}
         const next = ${shown} ? (f) => requestAnimationFrame(f) : (f) => setTimeout(f, 16);
         const sent = [];
         await new Promise((resolve) => {
           let seq = 0;
           const tick = () => {
             const bands = Array.from({ length: 128 }, (_, i) => (i * 7 + seq) % 256);
             bands[0] = seq;
             sent.push([seq, performance.timeOrigin + performance.now()]);
             send(JSON.stringify(bands));
             if (++seq < ${frames}) next(tick); else resolve();
           };
           next(tick);
         });
         return sent;`,
        { timeout: 120000 },
      );
      await new Promise((r) => setTimeout(r, amount(1500, 500)));
      const arrivals = new Map(await app.eval('mini', 'window.__take = false; return window.__arrivals'));
      const latencies = [];
      for (const [seq, at] of sent) if (arrivals.has(seq)) latencies.push(arrivals.get(seq) - at);
      const seconds = (sent[sent.length - 1][1] - sent[0][1]) / 1000;
      const arrivedTimes = [...arrivals.values()].sort((a, b) => a - b);
      const deliveredSpan = (arrivedTimes[arrivedTimes.length - 1] - arrivedTimes[0]) / 1000;
      report(
        `relay main→mini ${way}, 128 bands a frame (${frames})`,
        `p50 ${ms(h.percentile(latencies, 50))}, p99 ${ms(h.percentile(latencies, 99))}, ` +
          `${latencies.length}/${frames} delivered, ${(arrivals.size / deliveredSpan).toFixed(1)}/s delivered, ` +
          `${(frames / seconds).toFixed(1)}/s sent`,
      );
    }

    const url = `${h.serviceBase}/__test/json?bytes=100000`;
    const runs = amount(30, 2);
    const fetches = await app.eval(
      'main',
      `const out = [];
       for (let i = 0; i < ${runs}; i++) {
         const t = performance.now();
         const v = await window.__lumraHost.invoke('fetch_json', { url: ${JSON.stringify(url)} });
         if (!v || v.bytes !== 100000) throw new Error('unexpected document');
         out.push(performance.now() - t);
       }
       return out;`,
      { timeout: 120000 },
    );
    const curls = [];
    for (let i = 0; i < runs; i++) {
      const t = await new Promise((resolve, reject) =>
        execFile('curl', ['-s', '-o', '/dev/null', '-w', '%{time_total}', url], (e, out) => (e ? reject(e) : resolve(Number(out) * 1000))),
      );
      curls.push(t);
    }
    report(
      `fetch_json of a 100 kB document from the page (${runs} calls)`,
      `p50 ${ms(median(fetches))}, p99 ${ms(h.percentile(fetches, 99))}`,
    );
    report(
      `curl command line, same document (${runs} runs, transfer time)`,
      `p50 ${ms(median(curls))}, p99 ${ms(h.percentile(curls, 99))}`,
    );
    await app.quit();
  } finally {
    await h.stopDesktop(desktop);
  }
}

main().catch((error) => {
  console.error(`bench: ${error.stack || error}`);
  process.exitCode = 1;
});
