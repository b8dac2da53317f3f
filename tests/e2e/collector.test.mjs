// The web process the player starts collects its script heap in full every time (see
// src/shell/gtk/web/script_collector.cpp), unless the user's environment already chose: judged
// by the option in its environment and by what the page's collections take.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { launch, startDesktop, stopDesktop, waitFor } from './harness.mjs';
import { family, processKind } from './proc_stats.mjs';

const OPTION = 'JSC_useGenerationalGC';

/** The option as the player's web process sees it, or null when it is unset. */
function optionInWebProcess(app) {
  for (const pid of family(app.child.pid)) {
    if (processKind(pid) !== 'web') continue;
    const entry = fs
      .readFileSync(`/proc/${pid}/environ`, 'utf8')
      .split('\0')
      .find((e) => e.startsWith(`${OPTION}=`));
    return entry === undefined ? null : entry.slice(OPTION.length + 1);
  }
  return undefined;
}

/**
 * Lets an object live through a collection, lets it go, and reports after each of the next
 * three collections whether it is gone. A full collection takes it at once; a collection of
 * the young objects only leaves it. Collections are told by finalizers of fresh objects.
 */
const OLD_OBJECT_GONE = `
  const turn = () => new Promise((r) => setTimeout(r, 0));
  let collected = 0;
  const registry = new FinalizationRegistry(() => { collected++; });
  const collections = async (count) => {
    const from = collected;
    for (let round = 0; collected < from + count; round++) {
      if (round > 4000) throw new Error('no collection came');
      registry.register({}, 0);
      let junk = [];
      for (let i = 0; i < 2000; i++) junk.push({ i, s: 'x' + i });
      junk = null;
      await turn();
    }
  };
  (() => { window.__old = { payload: new Array(100).fill(7) }; })();
  const weak = new WeakRef(window.__old);
  await collections(2);
  window.__old = null;
  const gone = [];
  for (let k = 0; k < 3; k++) {
    await collections(1);
    await turn();
    gone.push(weak.deref() === undefined);
  }
  return gone;`;

let desktop;

before(async () => {
  desktop = await startDesktop({ station: false });
});

after(async () => {
  await stopDesktop(desktop);
});

describe('script collection in the web process', () => {
  const cases = [
    { name: 'the player chooses full collections', env: {}, expected: 'false', goneAtFirst: true },
    { name: "the user's own choice stands", env: { [OPTION]: 'true' }, expected: 'true', goneAtFirst: false },
  ];
  for (const { name, env, expected, goneAtFirst } of cases) {
    it(name, async () => {
      const app = await launch(desktop, { env });
      try {
        const seen = await waitFor('the web process', () => {
          const value = optionInWebProcess(app);
          return value === undefined ? false : { value };
        });
        assert.equal(seen.value, expected);
        await app.waitForPage('main');
        const gone = await app.eval('main', OLD_OBJECT_GONE, { timeout: 60000 });
        assert.equal(gone[0], goneAtFirst, `an old object gone after each of three collections: ${gone}`);
      } finally {
        await app.quit();
      }
    });
  }
});
