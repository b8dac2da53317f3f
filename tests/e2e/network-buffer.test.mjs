// The engine's network process keeps a copy of each response it may store in its disk cache,
// up to a share of that cache's size. A live stream never ends, so the copy is all the process
// gains while the player plays; the player's smaller cache keeps it to a few MB. An endless
// response served fast from the station's address shows in seconds what an hour of play would.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { setTimeout as sleep } from 'node:timers/promises';
import { launch, startDesktop, stationBase, stopDesktop, waitFor } from './harness.mjs';
import { family, processKind, pssKiB } from './proc_stats.mjs';

const BODY_MB = 64;
const CHUNK = Buffer.alloc(64 * 1024, 0x55);

let desktop;
let server;

// Writes BODY_MB as fast as the reader takes it, then holds the response open, as a stream does.
function endless(req, res) {
  res.writeHead(200, {
    'Content-Type': 'audio/mpeg',
    'Cache-Control': 'no-cache, no-store',
    'Access-Control-Allow-Origin': '*',
  });
  let sent = 0;
  const pump = () => {
    while (sent < BODY_MB * 1024 * 1024) {
      sent += CHUNK.length;
      if (!res.write(CHUNK)) return res.once('drain', pump);
    }
  };
  pump();
}

const networkPssMB = (app) => pssKiB(family(app.child.pid).filter((pid) => processKind(pid) === 'network')) / 1024;

before(async () => {
  desktop = await startDesktop({ station: false });
  server = http.createServer((req, res) => (req.url.startsWith('/endless') ? endless(req, res) : res.writeHead(404).end()));
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(Number(new URL(stationBase).port), '127.0.0.1', resolve);
  });
});

after(async () => {
  server?.closeAllConnections();
  server?.close();
  if (desktop) await stopDesktop(desktop);
});

describe('a response that never ends', { timeout: 120000 }, () => {
  it('grows the network process by far less than what it received', async (t) => {
    const app = await launch(desktop);
    try {
      await app.waitForPage('main');
      const before = networkPssMB(app);
      await app.eval(
        'main',
        `window.__received = 0;
         fetch(${JSON.stringify(`${stationBase}/endless`)})
           .then(async (response) => {
             const reader = response.body.getReader();
             for (;;) {
               const { done, value } = await reader.read();
               if (done) break;
               window.__received += value.length;
             }
           })
           .catch((e) => { window.__failed = String(e); });
         return true;`,
      );
      await waitFor(
        `${BODY_MB} MB read by the page`,
        async () => {
          const { received, failed } = await app.eval('main', 'return { received: window.__received, failed: window.__failed ?? null };');
          if (failed) throw new Error(`the page's fetch failed: ${failed}`);
          return received >= BODY_MB * 1024 * 1024;
        },
        { timeout: 60000, interval: 250 },
      );
      // Freed memory goes back to the system a little later; the lowest reading of the next
      // ten seconds is what the process keeps.
      let lowest = Infinity;
      for (let i = 0; i < 20; i++) {
        lowest = Math.min(lowest, networkPssMB(app));
        await sleep(500);
      }
      const grown = lowest - before;
      t.diagnostic(`network process: ${grown.toFixed(1)} MB more after ${BODY_MB} MB received`);
      assert.ok(grown < BODY_MB / 2, `the network process grew by ${grown.toFixed(1)} MB for ${BODY_MB} MB received`);
    } finally {
      await app.quit();
    }
  });
});
