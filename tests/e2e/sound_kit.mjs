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
