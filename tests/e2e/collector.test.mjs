// The web process the player starts collects its script heap in full every time (see
// src/shell/gtk/script_collector.cpp), unless the user's environment already chose.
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

let desktop;

before(async () => {
  desktop = await startDesktop({ station: false });
});

after(async () => {
  await stopDesktop(desktop);
});

describe('script collection in the web process', () => {
  const cases = [
    { name: 'the player chooses full collections', env: {}, expected: 'false' },
    { name: "the user's own choice stands", env: { [OPTION]: 'true' }, expected: 'true' },
  ];
  for (const { name, env, expected } of cases) {
    it(name, async () => {
      const app = await launch(desktop, { env });
      try {
        const seen = await waitFor('the web process', () => {
          const value = optionInWebProcess(app);
          return value === undefined ? false : { value };
        });
        assert.equal(seen.value, expected);
      } finally {
        await app.quit();
      }
    });
  }
});
