// Pictures of the real windows: the program under a private desktop against the local
// station, each view in the state a shot names. Usage: node tests/e2e/screenshots.mjs [dir]
// Other views add their shots to SHOTS.
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import * as h from './harness.mjs';
import { service } from './station_kit.mjs';

const out = path.resolve(process.argv[2] ?? path.join(h.root, 'docs/screenshots'));

/** Runs `body` against the page's stores (window.__lumraTest) in one window. */
export const inPage = (app, label, body) => app.eval(label, `const t = window.__lumraTest; ${body}`);

export async function setTheme(app, theme) {
  await inPage(app, 'main', `t.ui.getState().setTheme(${JSON.stringify(theme)}); return true;`);
}

export async function showTab(app, tab) {
  await inPage(app, 'main', `t.ui.getState().setActiveTab(${JSON.stringify(tab)}); return true;`);
}

export async function play(app) {
  await inPage(app, 'main', 't.player.getState().isPlaying || t.player.getState().togglePlay(); return true;');
  await h.waitFor('playback', () => inPage(app, 'main', 'return t.player.getState().isPlaying;'), { timeout: 30000 });
}

export async function pause(app) {
  await inPage(app, 'main', 't.player.getState().isPlaying && t.player.getState().togglePlay(); return true;');
}

export async function openMini(app) {
  await app.eval('main', "await window.__lumraHost.invoke('create_mini_player'); return true;");
  await app.waitForPage('mini');
}

export async function closeMini(app) {
  if (!(await app.window('mini'))) return;
  // Asked from the main page: the mini page goes away before it could answer.
  await app.eval('main', "await window.__lumraHost.invoke('close_mini_player'); return true;");
  await h.waitFor('the main window back', async () => (await app.window('main'))?.visible);
}

/** Scrolls the settings view to its top (0), its end, or its developer options. */
async function scrollSettings(app, where) {
  await h.waitFor('the settings view', () => app.eval('main', 'return !!document.querySelector(\'[data-testid="settings-view"]\')'));
  await app.eval(
    'main',
    `const v = document.querySelector('[data-testid="settings-view"]');
     const target = ${JSON.stringify(where)};
     if (target === 'end') v.scrollTop = v.scrollHeight;
     else if (target === 'developer') document.querySelector('section[aria-label="Developer Options"]').scrollIntoView();
     else v.scrollTop = target;
     return true;`,
  );
}

/** Each shot: a file name, the window to picture, and what to do first. */
export const SHOTS = /** @type {{ name: string, window: string, settle?: number, prepare: (app: any) => Promise<void> }[]} */ ([
  {
    name: 'main-dark-playing',
    window: 'main',
    prepare: async (app) => {
      await closeMini(app);
      await setTheme(app, 'dark');
      await showTab(app, 'home');
      await play(app);
    },
  },
  {
    name: 'main-light-playing',
    window: 'main',
    prepare: async (app) => {
      await setTheme(app, 'light');
      await play(app);
    },
  },
  {
    name: 'main-dark-stopped',
    window: 'main',
    prepare: async (app) => {
      await setTheme(app, 'dark');
      await pause(app);
    },
  },
  ...['dark', 'light'].map((theme) => ({
    // The lower half of the home view: carousel with recent pictures, ad cards, recent strip.
    name: `home-${theme}-recent`,
    window: 'main',
    settle: 2500,
    prepare: async (app) => {
      await setTheme(app, theme);
      await showTab(app, 'home');
      await inPage(app, 'main', "t.ui.getState().setCarouselMode('recent-with-ads'); return true;");
      await h.waitFor('the home view', () => app.eval('main', 'return !!document.querySelector(\'[data-testid="home-view"]\')'));
      await app.eval('main', 'const v = document.querySelector(\'[data-testid="home-view"]\'); v.scrollTop = v.scrollHeight; return true;');
    },
  })),
  ...['schedule', 'history'].flatMap((tab) =>
    ['dark', 'light'].map((theme) => ({
      name: `${tab}-${theme}`,
      window: 'main',
      settle: 2500,
      prepare: async (app) => {
        await inPage(app, 'main', "t.ui.getState().setCarouselMode('ads-only'); return true;");
        await setTheme(app, theme);
        await showTab(app, tab);
      },
    })),
  ),
  ...['dark', 'light'].flatMap((theme) => [
    {
      name: `settings-${theme}-locked`,
      window: 'main',
      prepare: async (app) => {
        await setTheme(app, theme);
        await inPage(app, 'main', 't.ui.getState().lockDevMode(); return true;');
        await showTab(app, 'settings');
        await scrollSettings(app, 0);
      },
    },
    {
      name: `settings-${theme}-about`,
      window: 'main',
      prepare: (app) => scrollSettings(app, 'end'),
    },
    {
      name: `settings-${theme}-unlocked`,
      window: 'main',
      prepare: async (app) => {
        await inPage(app, 'main', 'while (!t.ui.getState().devModeUnlocked) t.ui.getState().tapVersion(); return true;');
        await scrollSettings(app, 'developer');
      },
    },
  ]),
  {
    name: 'update-dialog',
    window: 'main',
    prepare: async (app) => {
      await setTheme(app, 'dark');
      await service.update({ available: true });
      // A new visit to the tab runs the check again.
      await showTab(app, 'home');
      await showTab(app, 'settings');
      await h.waitFor('the update dialog', () =>
        app.eval('main', 'return !!document.querySelector(\'[role="dialog"][aria-label="New Version Available"]\')'),
      );
    },
  },
  {
    name: 'mini-playing',
    window: 'mini',
    prepare: async (app) => {
      await showTab(app, 'home');
      await play(app);
      await openMini(app);
    },
  },
  {
    name: 'mini-stopped',
    window: 'mini',
    prepare: async (app) => {
      await pause(app);
    },
  },
  ...['dark', 'light'].map((theme) => ({
    name: `sleep-dialog-${theme}`,
    window: 'main',
    prepare: async (app) => {
      // From the main page: a script run in the mini page cannot answer once its window is gone.
      if (await app.window('mini')) {
        await app.eval('main', "await window.__lumraHost.invoke('close_mini_player'); return true;");
        await h.waitFor('the main window back', async () => (await app.window('main'))?.visible);
      }
      await service.update({ available: false });
      await setTheme(app, theme);
      await showTab(app, 'home');
      await inPage(app, 'main', 't.player.getState().setSleepTimer(45); t.ui.getState().setShowSleepModal(true); return true;');
    },
  })),
]);

/**
 * The carousel's state: which slide shows, or null in the middle of a cross-fade. A picture is
 * kept only if the state is the same, and at rest, before and after it was taken.
 */
const carouselState = (app) =>
  app.eval(
    'main',
    `const slides = [...document.querySelectorAll('[data-testid="slide"]')];
     if (!slides.every((s) => ['0', '1'].includes(getComputedStyle(s).opacity))) return null;
     return slides.findIndex((s) => getComputedStyle(s).opacity === '1');`,
  );

function capture(desktop, geometry, file) {
  // The root window's pixels: a transparent window shows what lies under it, as on screen.
  const crop = `${geometry.width}x${geometry.height}+${geometry.x}+${geometry.y}`;
  return /** @type {Promise<void>} */ (
    new Promise((resolve, reject) =>
      execFile('import', ['-window', 'root', '-crop', crop, '+repage', file], { env: desktop.env }, (error) =>
        error ? reject(error) : resolve(),
      ),
    )
  );
}

async function main() {
  fs.mkdirSync(out, { recursive: true });
  const desktop = await h.startDesktop();
  try {
    const app = await h.launch(desktop);
    await app.waitForPage('main');
    // Let the first now-playing answer and its cover art arrive.
    await h.waitFor('now playing', () => inPage(app, 'main', 'return t.player.getState().nowPlaying !== null;'));
    for (const shot of SHOTS) {
      await shot.prepare(app);
      await sleep(shot.settle ?? 1500);
      const window = await app.window(shot.window);
      const geometry = await h.geometry(desktop, window.xid);
      const file = path.join(out, `${shot.name}.png`);
      await h.waitFor(`${shot.name} taken with the carousel at rest`, async () => {
        const before = shot.window === 'main' ? await carouselState(app) : 0;
        if (before === null) return false;
        await capture(desktop, geometry, file);
        return shot.window !== 'main' || (await carouselState(app)) === before;
      });
      console.log(`${file} (${geometry.width}×${geometry.height})`);
    }
    await app.quit();
  } finally {
    await h.stopDesktop(desktop);
  }
}

if (import.meta.url === `file://${process.argv[1]}`) {
  main().catch((error) => {
    console.error(error);
    process.exit(1);
  });
}
