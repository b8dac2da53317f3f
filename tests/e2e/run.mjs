// Runs end-to-end test files side by side, each under its own `node --test` in its own network
// namespace: the local station's fixed loopback ports then belong to one file, and the harness
// already gives every file its own display, bus, sound server and home. Files start longest
// first (by the last run's times) so the slowest one does not start last.
//
//   node tests/e2e/run.mjs [--jobs N] [node test options...] [file or folder...]
//
// Prints each file's own summary as it ends, the whole output of a file that failed, then one
// line "N passed, N failed[, N skipped]"; exits 1 when anything failed.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
// Measured on the 2-core development machine (tests/e2e/README.md): with more workers, files
// timed out while the others' programs took the cores.
const DEFAULT_JOBS = 2;
const timesFile = path.join(root, 'build', 'e2e-times.json');

function usage(message) {
  console.error(`tests/e2e/run: ${message}`);
  console.error('usage: tests/e2e/run [--jobs N] [node test options...] [file or folder...]');
  process.exit(2);
}

let jobs = Number(process.env.LUMRA_E2E_JOBS || DEFAULT_JOBS);
const nodeOptions = [];
const targets = [];
const args = process.argv.slice(2);
for (let i = 0; i < args.length; i++) {
  const arg = args[i];
  if (arg === '--jobs' || arg === '-j') {
    jobs = Number(args[++i]);
  } else if (arg.startsWith('--jobs=')) {
    jobs = Number(arg.slice('--jobs='.length));
  } else if (arg.startsWith('-')) {
    nodeOptions.push(arg);
  } else {
    targets.push(arg);
  }
}
if (!Number.isInteger(jobs) || jobs < 1) usage('--jobs takes a whole number from 1');

const files = [];
for (const target of targets.length ? targets : [path.join(root, 'tests/e2e')]) {
  const resolved = path.resolve(target);
  if (!fs.existsSync(resolved)) usage(`${target} does not exist`);
  if (fs.statSync(resolved).isDirectory()) {
    for (const name of fs.readdirSync(resolved).sort()) {
      if (name.endsWith('.test.mjs')) files.push(path.join(resolved, name));
    }
  } else {
    files.push(resolved);
  }
}
if (files.length === 0) usage('no *.test.mjs file found');

// How each file gets its own network (and mount) namespace. As root, unshare alone; otherwise a user
// namespace mapping the caller to root may be allowed; where neither is, the files run one at a
// time in the caller's namespace, as the fixed ports demand.
// The X servers' sockets folder is made private as well: every file's Xvfb then takes display
// :0, reached through its namespace's own abstract socket, and no file's server can replace or
// remove the path socket of another's.
const SETUP = 'ip link set lo up && mkdir -p /tmp/.X11-unix && mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix';
function isolation() {
  const probe = (prefix) => spawnSync('unshare', [...prefix, 'sh', '-c', SETUP], { stdio: 'ignore' }).status === 0;
  if (probe(['--net', '--mount'])) return { prefix: ['unshare', '--net', '--mount'], note: null };
  if (probe(['--user', '--map-root-user', '--net', '--mount'])) {
    return {
      prefix: ['unshare', '--user', '--map-root-user', '--net', '--mount'],
      note: 'tests/e2e/run: no permission for a network namespace of its own; using a user namespace',
    };
  }
  return {
    prefix: null,
    note: 'tests/e2e/run: no network namespace can be made here; the files run one at a time',
  };
}

const { prefix, note } = isolation();
if (note) console.log(note);
if (!prefix) jobs = 1;
jobs = Math.min(jobs, files.length);

// The times of this tree's last run, over the typical ones kept with the tests (a clean clone
// has no run of its own yet, and alphabetical order would start the longest files last).
let times = {};
for (const file of [path.join(root, 'tests', 'e2e', 'typical-times.json'), timesFile]) {
  try {
    Object.assign(times, JSON.parse(fs.readFileSync(file, 'utf8')));
  } catch {
    // no times yet
  }
}
// Files without a time yet go first: a new file may be a long one.
const queue = [...files].sort(
  (a, b) => (times[path.basename(b)] ?? Infinity) - (times[path.basename(a)] ?? Infinity) || a.localeCompare(b),
);

const totals = { pass: 0, fail: 0, skipped: 0 };
const failedFiles = [];
const children = new Set();

function count(output, key) {
  const match = output.match(new RegExp(`^ℹ ${key} (\\d+)$`, 'm'));
  return match ? Number(match[1]) : 0;
}

function runFile(file) {
  const name = path.relative(root, file);
  const command = ['node', '--test', '--test-reporter=spec', ...nodeOptions, file];
  const argv = prefix ? [...prefix, 'sh', '-c', `${SETUP} && exec "$@"`, 'sh', ...command] : command;
  const started = Date.now();
  return /** @type {Promise<void>} */ (
    new Promise((resolve) => {
      const child = spawn(argv[0], argv.slice(1), {
        cwd: root,
        env: { ...process.env, FORCE_COLOR: '0' },
        stdio: ['ignore', 'pipe', 'pipe'],
        detached: true, // its own process group, so an interrupted run can end all of it
      });
      children.add(child);
      let output = '';
      child.stdout.on('data', (chunk) => (output += chunk));
      child.stderr.on('data', (chunk) => (output += chunk));
      child.on('close', (code, signal) => {
        children.delete(child);
        const seconds = (Date.now() - started) / 1000;
        const pass = count(output, 'pass');
        let fail = count(output, 'fail') + count(output, 'cancelled');
        const skipped = count(output, 'skipped') + count(output, 'todo');
        // A runner that died before its summary failed, whatever it counted.
        if ((code !== 0 || signal) && fail === 0) fail = 1;
        totals.pass += pass;
        totals.fail += fail;
        totals.skipped += skipped;
        const summary = output
          .split('\n')
          .filter((line) => /^ℹ (tests|pass|fail|cancelled|skipped|todo) /.test(line))
          .map((line) => line.slice(2))
          .join(', ');
        if (fail > 0) {
          failedFiles.push(name);
          console.log(`\n--- ${name} FAILED (${seconds.toFixed(0)} s), its whole output:\n${output.trimEnd()}\n--- end of ${name}\n`);
        } else {
          times[path.basename(file)] = Math.round(seconds);
          if (process.env.LUMRA_E2E_VERBOSE === '1') console.log(output.trimEnd());
        }
        console.log(`${fail > 0 ? 'FAIL' : 'ok  '} ${name} (${seconds.toFixed(0)} s): ${summary || `exit ${code ?? signal}`}`);
        resolve();
      });
    })
  );
}

for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => {
    for (const child of children) {
      try {
        process.kill(-child.pid, 'SIGTERM');
      } catch {}
    }
    process.exit(130);
  });
}

const started = Date.now();
console.log(`tests/e2e/run: ${files.length} file(s), ${jobs} at a time`);
async function worker() {
  while (queue.length) await runFile(queue.shift());
}
await Promise.all(Array.from({ length: jobs }, worker));

try {
  fs.mkdirSync(path.dirname(timesFile), { recursive: true });
  fs.writeFileSync(timesFile, JSON.stringify(times, null, 1) + '\n');
} catch {
  // the order is only a speed-up
}
console.log(`tests/e2e/run: ${((Date.now() - started) / 1000).toFixed(0)} s with ${jobs} worker(s)`);
if (failedFiles.length) console.log(`failed files: ${failedFiles.join(' ')}`);
console.log(`${totals.pass} passed, ${totals.fail} failed${totals.skipped ? `, ${totals.skipped} skipped` : ''}`);
process.exit(totals.fail > 0 ? 1 : 0);
