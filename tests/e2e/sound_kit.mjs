// What the listener hears, read at the sound server of the test's desktop: the null sink's
// monitor recorded with `parec` (pulseaudio-utils), the streams listed with `pactl`.
import { spawn } from 'node:child_process';
import { run, waitFor } from './harness.mjs';

export const RATE = 44100;
// The station's --tone plays a sine at half of full scale: this RMS at volume 1.
export const TONE_RMS = 0.5 / Math.SQRT2;

/**
 * `ms` of sound as 16-bit stereo, the left channel as numbers from -1 to 1: the sink's monitor
 * (everything the sink plays), or with `stream` one sink input's own output.
 */
export function record(desktop, ms, { stream = null } = {}) {
  const source = stream === null ? ['--device=null.monitor'] : [`--monitor-stream=${stream}`];
  const args = [...source, '--raw', '--format=s16le', `--rate=${RATE}`, '--channels=2', '--latency-msec=20'];
  return new Promise((resolve, reject) => {
    const child = spawn('parec', args, { env: desktop.env, stdio: ['ignore', 'pipe', 'pipe'] });
    const parts = [];
    let errors = '';
    child.stdout.on('data', (c) => parts.push(c));
    child.stderr.on('data', (c) => (errors += c));
    child.once('error', reject);
    const timer = setTimeout(() => child.kill('SIGTERM'), ms);
    child.once('exit', (code, signal) => {
      clearTimeout(timer);
      if (signal !== 'SIGTERM' && code !== 0) {
        reject(new Error(`parec ended (${code ?? signal}): ${errors}`));
        return;
      }
      const pcm = Buffer.concat(parts);
      const left = new Float64Array(Math.floor(pcm.length / 4));
      for (let i = 0; i < left.length; i++) left[i] = pcm.readInt16LE(i * 4) / 32768;
      resolve(left);
    });
  });
}

export function rms(samples) {
  let sum = 0;
  for (const v of samples) sum += v * v;
  return samples.length === 0 ? 0 : Math.sqrt(sum / samples.length);
}

/**
 * The level once it has settled: half-second recordings until two in a row agree within 3 %
 * (or are both below `floor`, silence). A level change reaches the monitor after the sound
 * server's latency, so the first recordings after a change may still hold the old level.
 */
export async function settledLevel(desktop, { floor = 0.002, timeout = 20000 } = {}) {
  let previous = null;
  let last = null;
  await waitFor(
    'a steady level at the sound server',
    async () => {
      const samples = await record(desktop, 500);
      // the start of a recording can hold what the server had buffered before it
      last = rms(samples.subarray(Math.floor(samples.length / 4)));
      const steady =
        previous !== null &&
        ((previous < floor && last < floor) || Math.abs(last - previous) <= 0.03 * Math.max(last, previous));
      previous = last;
      return steady;
    },
    { timeout, interval: 0 },
  );
  return last;
}

/** The sound server's playback streams, each `{ index, properties, mute, corked }`. */
export async function sinkInputs(desktop) {
  const listed = JSON.parse(await run('pactl', ['--format=json', 'list', 'sink-inputs'], { env: desktop.env }));
  return listed.map((s) => ({ index: s.index, properties: s.properties, mute: s.mute, corked: s.corked }));
}

/** The MPRIS players on the desktop's bus, as `playerctl --list-all` names them. */
export async function mediaPlayers(desktop) {
  const out = await run('playerctl', ['--list-all'], { env: desktop.env }).catch((error) => {
    // playerctl ends with an error when it finds no player at all
    if (/No players found/.test(`${error.stderr}${error.stdout}`)) return '';
    throw error;
  });
  return out
    .split('\n')
    .map((l) => l.trim())
    .filter(Boolean)
    .sort();
}

// Levels over time, for tests that wait on what is heard while the player goes through faults.

const LISTEN_RATE = 8000;
const WINDOW_MS = 100;
const WINDOW_BYTES = (LISTEN_RATE * 2 * WINDOW_MS) / 1000;
/** Above this a window holds sound: the station's music sits far above it at any volume the tests use. */
export const HEARD_RMS = 0.005;
/** Below this a window is silence (the null sink's monitor gives exact zeros for silence). */
export const SILENT_RMS = 0.0005;

/**
 * A recording that runs beside a test, cut into 100 ms windows of 8 kHz mono whose level (RMS,
 * as a share of full scale) the test reads as it goes. `stop()` ends it. Windows older than ten minutes are dropped. */
export function listen(desktop) {
  const child = spawn(
    'parec',
    ['--device=@DEFAULT_MONITOR@', '--format=s16le', `--rate=${LISTEN_RATE}`, '--channels=1', '--raw', '--latency-msec=50'],
    { env: desktop.env, stdio: ['ignore', 'pipe', 'pipe'] },
  );
  let pending = Buffer.alloc(0);
  let stderr = '';
  const windows = [];
  child.stderr.on('data', (c) => (stderr = (stderr + c).slice(-2000)));
  child.stdout.on('data', (chunk) => {
    pending = Buffer.concat([pending, chunk]);
    while (pending.length >= WINDOW_BYTES) {
      let sum = 0;
      for (let i = 0; i < WINDOW_BYTES; i += 2) {
        const v = pending.readInt16LE(i) / 32768;
        sum += v * v;
      }
      windows.push({
        at: Date.now(),
        rms: Math.sqrt(sum / (WINDOW_BYTES / 2)),
      });
      pending = pending.subarray(WINDOW_BYTES);
    }
    while (windows.length > 0 && windows[0].at < Date.now() - 600_000) windows.shift();
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));

  const last = (ms) => windows.filter((w) => w.at > Date.now() - ms);
  return {
    /** The windows of the last `ms` milliseconds (none if the recorder is not running). */
    last,
    /** Every window from `from` to `to` (ms since 1970) is silent, and there are enough of them to tell. */
    silentBetween(from, to) {
      const span = windows.filter((w) => w.at > from && w.at <= to);
      return span.length >= ((to - from) / WINDOW_MS) * 0.8 && span.every((w) => w.rms < SILENT_RMS);
    },
    /** Every window of the last `ms` holds sound, and there are enough of them to tell. */
    heard(ms) {
      const span = last(ms);
      return span.length >= (ms / WINDOW_MS) * 0.8 && span.every((w) => w.rms >= HEARD_RMS);
    },
    /** Every window of the last `ms` is silent, and there are enough of them to tell. */
    silent(ms) {
      const span = last(ms);
      return span.length >= (ms / WINDOW_MS) * 0.8 && span.every((w) => w.rms < SILENT_RMS);
    },
    /** The loudest window of the last `ms`. */
    peak(ms) {
      return Math.max(0, ...last(ms).map((w) => w.rms));
    },
    get error() {
      return child.exitCode !== null ? `parec ended (${child.exitCode}): ${stderr}` : null;
    },
    async stop() {
      if (child.exitCode === null) child.kill('SIGTERM');
      await exited;
    },
  };
}
