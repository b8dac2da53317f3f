// The stream faults a listener meets, in the real program against the local station, with
// "Reconnect automatically" off: each must end in a state the page defines (error text,
// busy mark, the button back to play), the program must keep answering commands meanwhile,
// and a press of play must bring the stream back once the station is well again.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { launch, startDesktop, stopDesktop, waitFor } from './harness.mjs';
import { STREAM_MOUNT as MOUNT, station } from './station_kit.mjs';

const STREAM_FAILED_TEXT = 'Stream connection failed. Please try again.';
const PLAY_FAILED_TEXT = 'Could not play stream. Check your connection.';
// Under .invalid no name resolves; in the tests' network namespace the lookup fails at once.
const UNRESOLVABLE = `http://stream.lumra.invalid${MOUNT}`;
const SAMPLE_MS = 200;

let desktop;
let app;

before(async () => {
  desktop = await startDesktop();
  app = await launch(desktop);
  await app.waitForPage('main');
  await waitFor('the configuration', () => app.eval('main', 'return window.__lumraTest.config.getState().loaded'));
  // On by default; these cases are what the listener sees without it.
  await app.eval('main', 'window.__lumraTest.player.getState().setAutoReconnect(false); return true;');
});

after(async () => {
  if (app) await app.kill();
  if (desktop) await stopDesktop(desktop);
});

const STATE = `
  const s = window.__lumraTest.player.getState();
  return { isPlaying: s.isPlaying, isLoading: s.isLoading, isBuffering: s.isBuffering, error: s.error,
           icon: document.querySelector('[data-testid="play"]')?.dataset.icon ?? null };
`;
const playerState = () => app.eval('main', STATE);
const togglePlay = () => app.eval('main', 'window.__lumraTest.player.getState().togglePlay(); return true;');
const label = (s) =>
  `${s.icon}${s.isPlaying ? ' playing' : ''}${s.isLoading ? ' loading' : ''}${s.isBuffering ? ' buffering' : ''}${s.error ? ` "${s.error}"` : ''}`;

function setStreamAddress(address) {
  return app.eval(
    'main',
    `const c = window.__lumraTest.config;
     c.setState({ stream: { ...c.getState().stream, primary: ${JSON.stringify(address)} } });
     return true;`,
  );
}

/**
 * A command's round trip every SAMPLE_MS until stopped: as the harness sees it (the test hook's
 * call into the page, then the page's command to the host) and as the page sees it (the command
 * alone); resolves with the largest of each.
 */
function sampleCommands() {
  let running = true;
  const outside = [];
  const inside = [];
  const from = performance.now();
  let slowestAt = 0;
  const done = (async () => {
    let error = null;
    while (running) {
      const started = performance.now();
      let own;
      try {
        own = await app.eval(
          'main',
          `const t = performance.now();
           await window.__lumraHost.invoke('store_get', { key: 'stream-faults' });
           return performance.now() - t;`,
          { timeout: 30000 }, // "it answered at all"; the figures themselves are reported, not asserted
        );
      } catch (failure) {
        // No answer at all: the figure is moot, the case fails once the sampling stops.
        error = failure;
        break;
      }
      outside.push(performance.now() - started);
      inside.push(own);
      // When the slowest began, from the press: tells a slow start from a slow failure.
      if (outside.at(-1) === Math.max(...outside)) slowestAt = started - from;
      await sleep(SAMPLE_MS);
    }
    return {
      max: Math.max(...outside),
      page: Math.max(...inside),
      count: outside.length,
      at: slowestAt,
      error,
    };
  })();
  return {
    stop() {
      running = false;
      return done;
    },
  };
}

/** The states the player shows, in order without repeats, until `settled` holds or time runs out. */
async function watch(what, settled, timeout) {
  const seen = [];
  let last;
  const deadline = Date.now() + timeout;
  for (;;) {
    last = await playerState();
    if (seen.at(-1) !== label(last)) seen.push(label(last));
    if (settled(last, seen)) return { last, seen };
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}; states seen: ${seen.join(' → ')}`);
    await sleep(SAMPLE_MS);
  }
}

const stopped = (s) => !s.isPlaying && !s.isLoading && !s.isBuffering && s.icon === 'play';

const CASES = [
  {
    name: 'the stream ends',
    fault: { kind: 'drop-after', seconds: 4 },
    // Plays first; the engine then plays out what it holds, ends, and the page says so.
    settled: (s, seen) => seen.some((x) => x.includes('playing')) && stopped(s),
    timeout: 60000,
    error: [STREAM_FAILED_TEXT],
  },
  {
    name: 'the stream stalls for 30 s',
    fault: { kind: 'stall', after: 4, seconds: 30 },
    // Still playing to the page, waiting for data: the busy mark, no error.
    settled: (s, seen) => seen.some((x) => x.includes('playing')) && s.icon === 'loader',
    timeout: 40000,
    expect: {
      isPlaying: true,
      isLoading: false,
      isBuffering: true,
      error: null,
      icon: 'loader',
    },
  },
  {
    name: 'the stream host name does not resolve',
    address: UNRESOLVABLE,
    settled: (s) => stopped(s) && s.error !== null,
    timeout: 30000,
    error: [STREAM_FAILED_TEXT, PLAY_FAILED_TEXT],
  },
  {
    name: 'the station answers 404',
    fault: { kind: 'status', status: 404 },
    settled: (s) => stopped(s) && s.error !== null,
    timeout: 30000,
    error: [STREAM_FAILED_TEXT, PLAY_FAILED_TEXT],
  },
  {
    name: 'the station answers 503',
    fault: { kind: 'status', status: 503 },
    settled: (s) => stopped(s) && s.error !== null,
    timeout: 30000,
    error: [STREAM_FAILED_TEXT, PLAY_FAILED_TEXT],
  },
  {
    name: 'the stream comes as text/html',
    fault: { kind: 'content-type', type: 'text/html' },
    // The engine goes by the bytes, which are still MP3, and plays them.
    settled: (s) => (stopped(s) && s.error !== null) || (s.isPlaying && !s.isLoading && !s.isBuffering),
    timeout: 30000,
    expect: {
      isPlaying: true,
      isLoading: false,
      isBuffering: false,
      error: null,
      icon: 'pause',
    },
  },
];

describe('stream faults, reconnecting off', () => {
  it('runs with "Reconnect automatically" switched off', async () => {
    assert.equal(await app.eval('main', 'return window.__lumraTest.player.getState().autoReconnect'), false);
  });

  for (const c of CASES) {
    it(`${c.name}: the page shows it, stays responsive, and play recovers`, async (t) => {
      await station.reset();
      const original = await app.eval('main', 'return window.__lumraTest.config.getState().stream.primary ?? null');
      if (c.fault) await station.fault(MOUNT, c.fault);
      if (c.address) await setStreamAddress(c.address);
      const sampler = sampleCommands();
      let outcome;
      try {
        // A case before that failed half-way may have left it playing.
        if (!stopped(await playerState())) {
          await app.eval('main', 'window.__lumraTest.player.getState().pause(); return true;');
          await watch('stopped before the press', stopped, 15000);
        }
        await togglePlay();
        outcome = await watch(c.name, c.settled, c.timeout);
      } finally {
        const { max, page, count, at, error } = await sampler.stop();
        if (error) throw error;
        const figure = `max command round trip ${max.toFixed(1)} ms from the harness, ${page.toFixed(1)} ms in the page (${count} samples; the slowest began ${(at / 1000).toFixed(1)} s after the press)`;
        t.diagnostic(figure);
        console.log(`[stream-faults] ${c.name}: ${figure}`);
      }
      t.diagnostic(`states: ${outcome.seen.join(' → ')}`);
      console.log(`[stream-faults] ${c.name}: ${outcome.seen.join(' → ')}`);
      const { last } = outcome;
      if (c.expect) assert.deepEqual(last, c.expect);
      else {
        assert.ok(c.error.includes(last.error), `error text: ${JSON.stringify(last.error)}`);
        assert.ok(stopped(last));
      }

      // The station is well again; a press of play (pausing first what still shows as busy).
      await station.reset();
      if (c.address) await setStreamAddress(original);
      if ((await playerState()).isPlaying) {
        await togglePlay();
        await watch('stopped', stopped, 15000);
      }
      await togglePlay();
      await watch('playing again', (s) => s.isPlaying && !s.isLoading && !s.isBuffering && s.error === null, 30000);
      await waitFor('the station counts the listener', async () => (await station.listeners()) === 1, {
        timeout: 15000,
        interval: 250,
      });
      await togglePlay();
      await watch('stopped', stopped, 15000);
      await waitFor('the stream closed', async () => (await station.listeners()) === 0, { timeout: 15000, interval: 250 });
    });
  }
});
