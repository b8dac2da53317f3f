// A page whose web process dies comes back: the real program against the local station, its
// web process killed as the out-of-memory killer would.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import * as h from './harness.mjs';
import { station } from './station_kit.mjs';
import { family, processKind } from './proc_stats.mjs';

let desktop;

before(async () => {
  desktop = await h.startDesktop();
});

after(async () => {
  if (desktop) await h.stopDesktop(desktop);
});

const inPage = (app, label, body, options) => app.eval(label, `const t = window.__lumraTest; ${body}`, options);

function webProcesses(app) {
  return family(app.child.pid).filter((pid) => processKind(pid) === 'web');
}

async function play(app) {
  await inPage(app, 'main', 't.player.getState().play(); return true;');
  await h.waitFor('playing', () => inPage(app, 'main', 'return t.player.getState().isPlaying;'), { timeout: 30000 });
  await h.waitFor('one listener at the station', async () => (await station.listeners()) === 1, { timeout: 15000 });
}

/** Kills every web process of the player; resolves with the time until the main page answers again. */
async function killPages(app) {
  const victims = webProcesses(app);
  assert.ok(victims.length >= 1, 'a web process to kill');
  const killed = Date.now();
  for (const pid of victims) process.kill(pid, 'SIGKILL');
  await h.waitFor(
    'the main page answers again',
    async () => {
      try {
        // A short limit: a call that went to the dead page is never answered.
        return await inPage(app, 'main', "return document.readyState === 'complete' && !!t;", { timeout: 3000 });
      } catch {
        return false;
      }
    },
    { timeout: 20000, interval: 100 },
  );
  return Date.now() - killed;
}

describe('a page whose web process dies', { timeout: 300000 }, () => {
  it('both windows share one web process', async () => {
    const app = await h.launch(desktop);
    try {
      await app.waitForPage('main');
      await app.eval('main', "await window.__lumraHost.invoke('create_mini_player', {}); return true;");
      // The mini page loaded: whatever process serves it is there.
      await app.waitForPage('mini');
      assert.equal(webProcesses(app).length, 1);
    } finally {
      await app.kill();
    }
  });

  it('comes back playing, the stream requested anew and the mini window mirroring it', async (t) => {
    const app = await h.launch(desktop);
    try {
      await app.waitForPage('main');
      await play(app);
      await app.eval('main', "await window.__lumraHost.invoke('create_mini_player', {}); return true;");
      await app.waitForPage('mini');
      await h.waitFor('the mini window mirrors playing', () => inPage(app, 'mini', 'return t.mirror.getState().isPlaying;'));

      const answered = await killPages(app);
      t.diagnostic(`the main page answered ${answered} ms after the kill`);
      await h.waitFor('the station saw the old stream go', async () => (await station.listeners()) === 0, { timeout: 15000 });
      await h.waitFor('playing again', () => inPage(app, 'main', 'return t.player.getState().isPlaying;'), { timeout: 30000 });
      await h.waitFor('the stream requested again', async () => (await station.listeners()) === 1, { timeout: 15000 });
      await app.waitForPage('mini');
      await h.waitFor('the mini window mirrors playing again', () => inPage(app, 'mini', 'return t.mirror.getState().isPlaying;'), {
        timeout: 15000,
      });
      assert.ok(app.stderr.includes("the main window's page ended"), app.stderr);
      await inPage(app, 'main', 't.player.getState().pause(); return true;');
    } finally {
      await app.kill();
    }
  });

  it('stays stopped when it was stopped', async () => {
    const app = await h.launch(desktop);
    try {
      await app.waitForPage('main');
      await killPages(app);
      await app.waitForPage('main');
      await h.holdsFor(
        'stopped, nothing asked of the station',
        async () =>
          (await inPage(app, 'main', 'return t.player.getState().isPlaying || t.player.getState().isLoading;')) === false &&
          (await station.listeners()) === 0,
        1500,
      );
      assert.equal(await inPage(app, 'main', 'return t.player.getState().isPlaying || t.player.getState().isLoading;'), false);
      assert.equal(await station.listeners(), 0);
    } finally {
      await app.kill();
    }
  });

  it('gives up after three deaths within a minute: a message, and Quit still ends the program cleanly', async () => {
    const app = await h.launch(desktop);
    try {
      await app.waitForPage('main');
      for (let i = 0; i < 2; i++) {
        await killPages(app);
        await app.waitForPage('main');
      }
      for (const pid of webProcesses(app)) process.kill(pid, 'SIGKILL');
      await h.waitFor('the message in place of the page', async () => (await app.windows()).some((w) => w.label === 'main' && w.page_gone));
      assert.match(app.stderr, /too often/);
      await h.holdsFor('no page loaded again', () => webProcesses(app).length === 0, 1000);
      assert.equal(webProcesses(app).length, 0, 'no page loaded again');
      assert.deepEqual(await app.quit(), { code: 0, signal: null });
    } finally {
      if (app.running) await app.kill();
    }
  });
});
