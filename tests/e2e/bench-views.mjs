#!/usr/bin/env node
// Figures of the station views in the real program: CPU and memory while playing with the
// home view shown (wide visualizer, notices strip and carousel running) against a still view,
// and memory, timers and observers after 100 tab switches. It reports; it never fails.
import { setTimeout as sleep } from 'node:timers/promises';

import * as h from './harness.mjs';
import { amount, family, pssKiB, sample } from './proc_stats.mjs';
import { showTab } from './views_kit.mjs';

const report = (what, value) => console.log(`${what.padEnd(64)} ${value}`);

async function measure(app, seconds) {
  const s = await sample(app.child.pid, seconds);
  return `${s.pss.toFixed(0)} MB PSS, ${s.cpu.toFixed(0)} % of a core (${seconds} s)`;
}

const hasView = (tab) => ({ home: 'home-view', schedule: 'schedule-view', history: 'history-view', settings: 'settings-view' })[tab];

async function playingWith(desktop, tab) {
  const app = await h.launch(desktop);
  try {
    await app.waitForPage('main');
    await app.eval('main', 'window.__lumraTest.player.getState().togglePlay(); return true');
    await h.waitFor('playing', () => app.eval('main', 'return window.__lumraTest.player.getState().isPlaying'), { timeout: 30000 });
    await showTab(app, tab);
    await sleep(amount(3000, 0));
    return await measure(app, amount(30, 1));
  } finally {
    await app.quit().catch(() => app.kill());
  }
}

// Counts the page's live repeating timers and intersection observers from now on, so a view
// that leaves one behind at each visit shows as a growing count.
const COUNTERS = `
  const live = { intervals: new Set(), observers: new Set() };
  const setI = window.setInterval, clearI = window.clearInterval;
  window.setInterval = (...a) => { const id = setI(...a); live.intervals.add(id); return id; };
  window.clearInterval = (id) => { live.intervals.delete(id); return clearI(id); };
  const IO = window.IntersectionObserver;
  window.IntersectionObserver = class extends IO {
    constructor(...a) { super(...a); live.observers.add(this); }
    disconnect() { live.observers.delete(this); return super.disconnect(); }
  };
  window.__benchLive = live;
  return true;`;
const LIVE = `return { intervals: window.__benchLive.intervals.size, observers: window.__benchLive.observers.size,
  frames: document.querySelectorAll('iframe').length, nodes: document.getElementsByTagName('*').length };`;

async function tabSwitches(desktop, count, tabs) {
  const app = await h.launch(desktop);
  try {
    await app.waitForPage('main');
    await app.eval('main', COUNTERS);
    const visit = async (tab) => {
      await showTab(app, tab);
      await h.waitFor(`the ${tab} view`, () => app.eval('main', `return !!document.querySelector('[data-testid="${hasView(tab)}"]')`));
    };
    for (const tab of tabs) await visit(tab);
    await visit('home');
    await sleep(amount(5000, 0));
    const startMem = pssKiB(family(app.child.pid)) / 1024;
    const startLive = await app.eval('main', LIVE);
    report('before the switches, on home (not playing)', `${startMem.toFixed(0)} MB PSS`);
    // Two rounds: growth that stops after the first is the engine's caches filling, growth
    // that goes on is something kept per visit.
    for (let round = 1; round <= 2; round++) {
      const started = Date.now();
      for (let i = 0; i < count; i++) await visit(tabs[(i + 1) % tabs.length]);
      const took = Date.now() - started;
      await visit('home');
      await sleep(amount(5000, 0));
      const mem = pssKiB(family(app.child.pid)) / 1024;
      const live = await app.eval('main', LIVE);
      const pair = (k) => `${startLive[k]} → ${live[k]}`;
      report(
        `after ${round * count} tab switches ${tabs.join(' → ')}`,
        `${mem.toFixed(0)} MB PSS (${mem - startMem >= 0 ? '+' : ''}${(mem - startMem).toFixed(1)} MB), ${(took / count).toFixed(0)} ms per switch`,
      );
      report(
        '  page: live intervals, observers, frames, elements',
        `${pair('intervals')}, ${pair('observers')}, ${pair('frames')}, ${pair('nodes')}`,
      );
    }
  } finally {
    await app.quit().catch(() => app.kill());
  }
}

async function main() {
  const desktop = await h.startDesktop();
  try {
    report('playing, main window shown on the home view', await playingWith(desktop, 'home'));
    report('playing, main window shown on the settings view (no animation)', await playingWith(desktop, 'settings'));
    await tabSwitches(desktop, amount(100, 3), ['home', 'schedule', 'history']);
    // The same without the embedded station pages, to tell the views' share from the frames'.
    await tabSwitches(desktop, amount(100, 2), ['home', 'settings']);
  } finally {
    await h.stopDesktop(desktop);
  }
}

main().catch((error) => {
  console.error(`bench-views: ${error.stack || error}`);
  process.exitCode = 1;
});
