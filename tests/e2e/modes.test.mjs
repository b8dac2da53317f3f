// What the player leaves on disk is the listener's alone whatever umask it starts under: the data,
// cache and web profile folders (the engine makes its own inside them, with the umask's modes,
// which no one else can reach), the store file, and the start-at-login entry, which others may
// read but not change (what it names runs at the next login).
import { after, before, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { launch, startDesktop, stopDesktop, waitFor } from './harness.mjs';

const ID = 'org.lumrafm.fm.desktop';
let desktop;

before(async () => {
  desktop = await startDesktop();
});

after(async () => {
  if (desktop) await stopDesktop(desktop);
});

const mode = (file) => '0' + (fs.statSync(file).mode & 0o7777).toString(8);

// Every folder and file below `root` (itself included) as "mode path".
function tree(root) {
  const out = [`${mode(root)} ${root}`];
  for (const entry of fs.readdirSync(root, { withFileTypes: true })) {
    const p = path.join(root, entry.name);
    if (entry.isDirectory()) out.push(...tree(p));
    else if (!entry.isSymbolicLink()) out.push(`${mode(p)} ${p}`);
  }
  return out;
}

it('under umask 000 the folders are 0700, what they hold is closed to others, the entry 0644', async () => {
  const data = path.join(desktop.env.XDG_DATA_HOME, ID);
  const cache = path.join(desktop.env.XDG_CACHE_HOME, ID);
  const store = path.join(data, 'lumrafm-storage.json');
  const entry = path.join(desktop.env.XDG_CONFIG_HOME, 'autostart', `${ID}.desktop`);
  // The child takes the umask the runner has as it is spawned.
  const before = process.umask(0o000);
  let started;
  try {
    started = launch(desktop);
  } finally {
    process.umask(before);
  }
  const app = await started;
  await app.waitForPage('main');
  await app.eval(
    'main',
    `localStorage.setItem('lumrafm_e2e', 'kept');
     await window.__lumraHost.invoke('store_set', { key: 'e2e', value: 'kept' });
     return await window.electronAPI.setAutoStart(true);`,
  );
  // The engine keeps its profile in the folders it was given.
  await waitFor("the page's local storage on disk", () => tree(path.join(data, 'webkit')).some((line) => line.endsWith('.localstorage')));
  assert.deepEqual(await app.quit(), { code: 0, signal: null });
  assert.ok(
    tree(cache).some((line) => line.endsWith('/WebKitCache')),
    tree(cache).join('\n'),
  );

  for (const folder of [data, path.join(data, 'webkit'), cache]) assert.equal(mode(folder), '0700', folder);
  assert.equal(mode(store), '0600');
  assert.equal(mode(entry), '0644');
});
