// Helpers for Node tests (ours and the end-to-end ones): start the station on free ports,
// plain HTTP(S) requests, stream reading, process lookups.
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import http from 'node:http';
import https from 'node:https';
import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const RUN = path.join(path.dirname(fileURLToPath(import.meta.url)), 'run');

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function freePort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// Starts tools/station/run and resolves once it prints "ready", with the printed addresses.
// With viaShell, a shell starts it in the background and waits, so `child` is that shell:
// the way to test what happens when the station's parent dies.
export async function startStation({ rotateSeconds = 30, timeoutMs = 60000, viaShell = false, extraArgs = [] } = {}) {
  const ports = { station: await freePort(), service: await freePort(), icecast: await freePort(), tls: await freePort() };
  const args = [
    '--station-port', String(ports.station),
    '--service-port', String(ports.service),
    '--icecast-port', String(ports.icecast),
    '--tls-port', String(ports.tls),
    '--rotate-seconds', String(rotateSeconds),
    ...extraArgs,
  ];
  const child = viaShell
    ? spawn('/bin/sh', ['-c', '"$0" "$@" & wait', RUN, ...args], { stdio: ['ignore', 'pipe', 'pipe'] })
    : spawn(RUN, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  child.stderr.on('data', (c) => {
    err += c;
  });
  const lines = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`station not ready in time:\n${out}\n${err}`)), timeoutMs);
    child.stdout.on('data', (c) => {
      out += c;
      if (/^ready$/m.test(out)) {
        clearTimeout(timer);
        resolve(out.split('\n'));
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`station exited with ${code}:\n${out}\n${err}`));
    });
  });
  const value = (key) => lines.find((l) => l.startsWith(`${key} `))?.slice(key.length + 1);
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return {
    child,
    ports,
    exited,
    station: value('station'),
    service: value('service'),
    serviceTls: value('service-tls'),
    icecast: value('icecast'),
    certPath: value('tls-certificate'),
    stderr: () => err,
    // SIGTERM, then the exit status once it has stopped everything.
    stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      return exited;
    },
  };
}

// One request; resolves with status, headers and the whole body (Buffer).
export function request(url, { method = 'GET', headers = {}, body, ca, timeoutMs = 10000 } = {}) {
  const u = new URL(url);
  const lib = u.protocol === 'https:' ? https : http;
  return new Promise((resolve, reject) => {
    const req = lib.request(u, { method, headers, ca, agent: false }, (res) => {
      const parts = [];
      res.on('data', (c) => parts.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(parts) }));
      res.on('error', reject);
    });
    req.setTimeout(timeoutMs, () => req.destroy(new Error('timeout')));
    req.on('error', reject);
    req.end(body);
  });
}

export async function getJson(url, options) {
  const res = await request(url, options);
  return { ...res, json: JSON.parse(res.body.toString('utf8')) };
}

export function control(base, action, body) {
  return getJson(`${base}/__control/${action}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: typeof body === 'string' ? body : JSON.stringify(body),
  });
}

// Reads a response for at most `ms`; `cutByServer` tells whether it ended before we stopped.
export function readFor(url, ms) {
  return new Promise((resolve, reject) => {
    let stoppedByUs = false;
    let answered = false;
    const req = http.get(url, { agent: false }, (res) => {
      answered = true;
      const parts = [];
      const timer = setTimeout(() => {
        stoppedByUs = true;
        req.destroy();
      }, ms);
      res.on('data', (c) => parts.push(c));
      res.on('error', () => {});
      res.on('close', () => {
        clearTimeout(timer);
        resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(parts), cutByServer: !stoppedByUs });
      });
    });
    req.on('error', (e) => {
      if (!answered) reject(e);
    });
  });
}

// MP3 frame header check: sync, MPEG-1 layer III, a valid bitrate and sample rate; the next
// frame must start exactly one frame length later.
const BITRATES = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320];
const RATES = [44100, 48000, 32000];

function frameLength(buf, i) {
  if (buf[i] !== 0xff || (buf[i + 1] & 0xfe) !== 0xfa) return 0;
  const bitrate = BITRATES[buf[i + 2] >> 4];
  const rate = RATES[(buf[i + 2] >> 2) & 3];
  if (!bitrate || !rate) return 0;
  return Math.floor((144000 * bitrate) / rate) + ((buf[i + 2] >> 1) & 1);
}

export function countChainedFrames(buf) {
  for (let i = 0; i + 4 < buf.length; i++) {
    let n = 0;
    let j = i;
    let len;
    while (j + 4 < buf.length && (len = frameLength(buf, j)) > 0) {
      n += 1;
      j += len;
    }
    if (n >= 3) return n;
  }
  return 0;
}

// Processes whose command line contains the text (our own excepted).
export function processesMentioning(text) {
  const found = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry) || Number(entry) === process.pid) continue;
    try {
      const cmd = fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8').replace(/\0/g, ' ');
      if (cmd.includes(text)) found.push({ pid: Number(entry), cmd });
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

export async function eventually(check, { timeoutMs = 15000, stepMs = 200 } = {}) {
  const deadline = Date.now() + timeoutMs;
  let last;
  while (Date.now() < deadline) {
    last = await check();
    if (last) return last;
    await sleep(stepMs);
  }
  return last;
}
