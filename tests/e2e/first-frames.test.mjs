// The first frames a listener sees at start-up, frame by frame: the screen where the main window
// opens is recorded (x11grab, 30 frames a second, each shrunk by area to 128 × 80) from before
// the program starts until well after its page has loaded. The window and its view start in the
// page's own dark background; no frame may show the toolkit's light grey or the engine's white.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { launch, startDesktop, stopDesktop, waitFor } from './harness.mjs';

const WIDTH = 128;
const HEIGHT = 80;
const FRAME = WIDTH * HEIGHT * 3;
// The page's background, #0E0A14.
const PAGE = [0x0e, 0x0a, 0x14];
const LAUNCHES = 3;

let desktop;

before(async () => {
  desktop = await startDesktop({ station: false });
});

after(async () => {
  if (desktop) await stopDesktop(desktop);
});

/** Shares of a frame's pixels that are light (grey or white) and that are the page's background. */
function classify(frame) {
  let light = 0;
  let page = 0;
  for (let i = 0; i < frame.length; i += 3) {
    const [r, g, b] = [frame[i], frame[i + 1], frame[i + 2]];
    if (Math.min(r, g, b) > 170) light++;
    if (Math.abs(r - PAGE[0]) <= 6 && Math.abs(g - PAGE[1]) <= 6 && Math.abs(b - PAGE[2]) <= 6) page++;
  }
  const pixels = frame.length / 3;
  return { light: light / pixels, page: page / pixels };
}

/** Records the main window's place on the screen, frame by frame, until `until` says stop. */
function recordScreen(desktop) {
  const ffmpeg = spawn(
    'ffmpeg',
    ['-hide_banner', '-loglevel', 'error', '-nostdin', '-f', 'x11grab', '-framerate', '30', '-video_size', '1280x800',
      '-i', `${desktop.display}+320,140`, '-vf', `scale=${WIDTH}:${HEIGHT}:flags=area`, '-pix_fmt', 'rgb24', '-f', 'rawvideo', 'pipe:1'],
    { env: desktop.env, stdio: ['ignore', 'pipe', 'pipe'] },
  );
  const frames = [];
  let pending = Buffer.alloc(0);
  let errors = '';
  ffmpeg.stderr.on('data', (c) => (errors += c));
  ffmpeg.stdout.on('data', (chunk) => {
    pending = Buffer.concat([pending, chunk]);
    while (pending.length >= FRAME) {
      frames.push(classify(pending.subarray(0, FRAME)));
      pending = pending.subarray(FRAME);
    }
  });
  const ended = new Promise((resolve) => ffmpeg.once('exit', resolve));
  return {
    frames,
    errors: () => errors,
    stop: async () => {
      ffmpeg.kill('SIGTERM');
      await ended;
    },
  };
}

describe('the launch, frame by frame', () => {
  it(`shows no grey or white frame in ${LAUNCHES} launches`, async () => {
    for (let round = 1; round <= LAUNCHES; round++) {
      const capture = recordScreen(desktop);
      let app;
      try {
        // Started before the program: the first frames show the empty screen.
        await waitFor('the first recorded frames', () => capture.frames.length >= 3, { timeout: 20000 });
        const before = capture.frames.length;
        app = await launch(desktop);
        await app.waitForPage('main');
        await app.eval('main', 'await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return true;');
        const loaded = capture.frames.length;
        // A second of frames after the page has drawn, so the page's own colours are in the record.
        await waitFor('frames after the page drew', () => capture.frames.length >= loaded + 30, { timeout: 30000 });
        const frames = capture.frames.slice();
        const summary = frames.map((f, i) => `${i}:${f.light.toFixed(2)}/${f.page.toFixed(2)}`).join(' ');
        assert.ok(frames.slice(0, before).every((f) => f.page < 0.5), `round ${round}: the screen before the window: ${summary}`);
        const light = frames.filter((f) => f.light > 0.25);
        assert.equal(light.length, 0, `round ${round}: ${light.length} light frames (frame: light/page shares) ${summary}`);
        assert.ok(frames.slice(-10).every((f) => f.page > 0.5), `round ${round}: the page's background at the end: ${summary}`);
      } finally {
        await capture.stop();
        if (app) {
          await app.quit().catch(() => app.kill());
          await app.kill();
        }
      }
    }
  });
});
