// Starts the local station in the foreground: Icecast fed by ffmpeg, the station server and
// the maker's web service (plain and TLS). Prints the base addresses, then "ready". Stops
// everything it started on SIGINT, SIGTERM or SIGHUP, and when its parent goes away.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import http from 'node:http';
import https from 'node:https';
import crypto from 'node:crypto';
import { spawn } from 'node:child_process';
import { attachServerGuards } from './http-kit.mjs';
import { USAGE, parseArgs } from './options.mjs';
import { GUARDIAN } from './guardian.mjs';
import { createStation, icecastStats, listenersOfMount } from './station.mjs';
import { createService } from './service.mjs';
import { MOUNT } from './catalog.mjs';
import { ensureAudio, icecastConfig, makeCertificate, toneInput, unprivilegedAccount } from './media.mjs';

const log = (msg) => process.stderr.write(`[station] ${msg}\n`);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));


function listen(server, port) {
  return new Promise((resolve, reject) => {
    const onError = (err) => reject(new Error(`cannot listen on 127.0.0.1:${port}: ${err.code ?? err.message}`));
    server.once('error', onError);
    server.listen(port, '127.0.0.1', () => {
      server.off('error', onError);
      resolve();
    });
  });
}

async function main() {
  let opts;
  try {
    opts = parseArgs(process.argv.slice(2));
  } catch (err) {
    process.stderr.write(`${err.message}\n${USAGE}\n`);
    process.exit(2);
  }
  if (opts.help) {
    process.stdout.write(`${USAGE}\n`);
    return;
  }
  process.stdout.on('error', () => {});
  process.stderr.on('error', () => {});

  const children = new Map(); // name -> ChildProcess
  const servers = [];
  let station = null;
  let service = null;
  let guardian = null;
  let stopping = false;
  let workDir = null;

  async function stopChild(name) {
    const child = children.get(name);
    if (!child || child.exitCode !== null || child.signalCode !== null) return;
    const exited = new Promise((resolve) => child.once('exit', resolve));
    try {
      process.kill(-child.pid, 'SIGTERM');
    } catch {
      // already gone
    }
    const done = await Promise.race([exited.then(() => true), sleep(4000).then(() => false)]);
    if (!done) {
      try {
        process.kill(-child.pid, 'SIGKILL');
      } catch {
        // already gone
      }
      await Promise.race([exited, sleep(1000)]);
    }
  }

  async function shutdown(code, reason) {
    if (stopping) return;
    stopping = true;
    if (reason) log(reason);
    station?.closeAll();
    service?.closeAll();
    for (const server of servers) {
      server.close();
      server.closeAllConnections?.();
    }
    await stopChild('ffmpeg');
    await stopChild('icecast');
    if (guardian?.stdin.writable) {
      await Promise.race([new Promise((resolve) => guardian.stdin.end('done\n', resolve)), sleep(500)]);
    }
    if (workDir) fs.rmSync(workDir, { recursive: true, force: true });
    process.exit(code);
  }

  for (const sig of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.on(sig, () => shutdown(0, `stopping on ${sig}`));
  process.on('uncaughtException', (err) => {
    log(`unexpected error: ${err.stack ?? err}`);
    shutdown(1);
  });
  process.on('unhandledRejection', (err) => {
    log(`unexpected error: ${err?.stack ?? err}`);
    shutdown(1);
  });
  if (opts.parentWatch) {
    const parent = process.ppid;
    setInterval(() => {
      if (process.ppid !== parent) shutdown(0, 'parent went away');
    }, 1000).unref();
  }

  try {
    const account = unprivilegedAccount();
    workDir = fs.mkdtempSync(path.join(os.tmpdir(), 'lumra-station-'));
    const logDir = path.join(workDir, 'log');
    // Spawned first, so a SIGKILL at any later point still leaves nothing behind.
    guardian = spawn('/bin/sh', ['-c', GUARDIAN], { detached: true, stdio: ['pipe', 'ignore', 'ignore'] });
    guardian.stdin.on('error', () => {});
    guardian.unref();
    guardian.stdin.write(`dir ${workDir}\n`);
    fs.mkdirSync(logDir);
    if (account) {
      // Icecast drops to this account before it opens its logs.
      fs.chmodSync(workDir, 0o711);
      fs.chownSync(logDir, account.uid, account.gid);
    }

    const [audio, tls] = await Promise.all([ensureAudio(workDir), makeCertificate(workDir)]);

    const stationBase = `http://127.0.0.1:${opts.stationPort}`;
    const serviceBase = `http://127.0.0.1:${opts.servicePort}`;
    const tlsBase = `https://127.0.0.1:${opts.tlsPort}`;
    const icecastBase = `http://127.0.0.1:${opts.icecastPort}`;
    const icecast = {
      port: opts.icecastPort,
      adminUser: 'admin',
      adminPassword: crypto.randomBytes(12).toString('hex'),
      sourcePassword: crypto.randomBytes(12).toString('hex'),
    };

    station = createStation({ icecast, rotateSeconds: opts.rotateSeconds });
    service = createService({ stationBase });
    const stationServer = http.createServer(station.handle);
    const serviceServer = http.createServer(service.handle);
    const tlsServer = https.createServer({ key: tls.key, cert: tls.cert }, service.handle);
    for (const s of [stationServer, serviceServer, tlsServer]) {
      attachServerGuards(s);
      servers.push(s);
    }
    await listen(stationServer, opts.stationPort);
    await listen(serviceServer, opts.servicePort);
    await listen(tlsServer, opts.tlsPort);


    const configPath = path.join(workDir, 'icecast.xml');
    fs.writeFileSync(
      configPath,
      icecastConfig({ port: opts.icecastPort, logDir, sourcePassword: icecast.sourcePassword, adminPassword: icecast.adminPassword, runAs: account }),
      { mode: 0o600 },
    );

    const spawnChild = (name, cmd, args) => {
      const child = spawn(cmd, args, { detached: true, stdio: ['ignore', 'pipe', 'pipe'] });
      children.set(name, child);
      guardian.stdin.write(`${child.pid}\n`);
      const forward = (chunk) => {
        for (const line of chunk.toString('utf8').split('\n')) if (line.trim()) log(`${name}: ${line.slice(0, 500)}`);
      };
      child.stdout.on('data', forward);
      child.stderr.on('data', forward);
      child.on('error', (err) => log(`${name}: ${err.message}`));
      return child;
    };

    const icecastChild = spawnChild('icecast', 'icecast2', ['-c', configPath]);
    icecastChild.on('exit', (code, signal) => {
      if (stopping) return;
      let tail = '';
      try {
        tail = fs.readFileSync(path.join(logDir, 'error.log'), 'utf8').split('\n').slice(-8).join('\n');
      } catch {
        // no log yet
      }
      shutdown(1, `icecast exited (${signal ?? code})${tail ? `; its log ends:\n${tail}` : ''}`);
    });

    const waitFor = async (what, test, ms) => {
      const deadline = Date.now() + ms;
      while (Date.now() < deadline) {
        if (stopping) return;
        if (await test().catch(() => false)) return;
        await sleep(150);
      }
      throw new Error(`${what} did not come up within ${ms / 1000} s`);
    };
    await waitFor('icecast', async () => (await icecastStats(icecast)).includes('<icestats>'), 20000);

    const feed = () => {
      const child = spawnChild('ffmpeg', 'ffmpeg', [
        '-hide_banner', '-loglevel', 'error', '-nostdin', '-re',
        ...(opts.toneHz === null ? ['-stream_loop', '-1', '-i', audio, '-c:a', 'copy'] : toneInput(opts.toneHz)),
        '-f', 'mp3', '-content_type', 'audio/mpeg', '-ice_name', 'Lumra FM',
        '-password', icecast.sourcePassword,
        `icecast://source@127.0.0.1:${opts.icecastPort}${MOUNT}`,
      ]);
      child.on('exit', (code, signal) => {
        if (stopping) return;
        if (guardian.stdin.writable) guardian.stdin.write(`forget ${child.pid}\n`);
        log(`ffmpeg exited (${signal ?? code}); restarting the feed`);
        setTimeout(() => stopping || feed(), 1000);
      });
    };
    feed();
    await waitFor('the stream mount', async () => listenersOfMount(await icecastStats(icecast)) !== null, 20000);
    if (stopping) return;

    process.stdout.write(
      [
        `station ${stationBase}`,
        `service ${serviceBase}`,
        `service-tls ${tlsBase}`,
        `icecast ${icecastBase}`,
        `tls-certificate ${tls.certPath}`,
        'ready',
        '',
      ].join('\n'),
    );
  } catch (err) {
    await shutdown(1, `start failed: ${err.message}`);
  }
}

main();
