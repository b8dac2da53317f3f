// What the listener hears, judged at the sound server: the test desktop's PulseAudio records
// its default sink's monitor (parec, 8 kHz mono 16-bit), and the recording is cut into 100 ms
// windows whose level (RMS, as a share of full scale) the tests read.
import { spawn } from 'node:child_process';

const RATE = 8000;
const WINDOW_MS = 100;
const WINDOW_BYTES = (RATE * 2 * WINDOW_MS) / 1000;
/** Above this a window holds sound: the station's music sits far above it at any volume the tests use. */
export const HEARD_RMS = 0.005;
/** Below this a window is silence (the null sink's monitor gives exact zeros for silence). */
export const SILENT_RMS = 0.0005;

/** Starts recording; `stop()` ends it. Windows older than ten minutes are dropped. */
export function listen(desktop) {
  const child = spawn(
    'parec',
    ['--device=@DEFAULT_MONITOR@', '--format=s16le', `--rate=${RATE}`, '--channels=1', '--raw', '--latency-msec=50'],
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
