// A data folder the player cannot write (a full or read-only disk, a home restored from a
// backup with the wrong owner): the player still starts and plays, and says once, naming the
// folder where the listener's settings live, that they will not be kept.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { run, startDesktop, stopDesktop, waitFor } from './harness.mjs';
import { setPlaying, startApp } from './views_kit.mjs';

let desktop;
let dataDir;
let mounted = false;

before(async () => {
  desktop = await startDesktop();
  dataDir = path.join(desktop.env.XDG_DATA_HOME, 'org.lumrafm.fm.desktop');
  fs.mkdirSync(dataDir, { recursive: true });
  // Read-only for everyone, root included: a read-only bind mount in the test's own mount
  // namespace (permissions alone do not stop root).
  await run('mount', ['--bind', dataDir, dataDir]);
  mounted = true;
  await run('mount', ['-o', 'remount,bind,ro', dataDir]);
});

after(async () => {
  if (mounted) await run('umount', [dataDir]).catch(() => undefined);
  if (desktop) await stopDesktop(desktop);
});

describe('a read-only data folder', () => {
  it('says once where the settings live and that they cannot be kept, and the player plays', async () => {
    assert.throws(() => fs.writeFileSync(path.join(dataDir, 'probe'), ''), {
      code: 'EROFS',
    });
    const app = await startApp(desktop);
    try {
      const lines = () => app.stderr.split('\n').filter((l) => l.startsWith('settings cannot be kept:'));
      await waitFor('the line', () => lines().length > 0, { timeout: 10000 });
      assert.equal(lines().length, 1, app.stderr);
      assert.match(
        lines()[0],
        new RegExp(
          `^settings cannot be kept: ${dataDir.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}/webkit/localstorage cannot be written \\(Read-only file system\\); the page keeps changes until the player quits$`,
        ),
      );
      // The engine's storage keeps nothing here; the page's own keeps a change for the session.
      await app.eval('main', 'window.__lumraTest.player.getState().setVolume(0.3); return true;');
      // The engine takes the write and drops it a moment later; the page notices and keeps its own.
      await waitFor('the session storage', () => app.eval('main', 'return window.__lumraTest.storage() !== localStorage'));
      assert.equal(await app.eval('main', "return localStorage.getItem('lumrafm_volume')"), null);
      assert.equal(await app.eval('main', "return window.__lumraTest.storage().getItem('lumrafm_volume')"), '0.3');
      await setPlaying(app, true);
      await setPlaying(app, false);
      assert.equal(lines().length, 1, 'said once');
    } finally {
      await app.kill();
    }
  });
});
