// The station server: the stream (piped from Icecast), the now-playing API, the history
// API, the schedule and history pages, cover art and the listener count.
import http from 'node:http';
import { pipeline, Transform } from 'node:stream';
import { ControlError, createApp, baseOf, corsHeaders, sendJson } from './http-kit.mjs';
import { ART_NAMES, MOUNT } from './catalog.mjs';
import { Rotation, nowPlayingJson, historyJson } from './nowplaying.mjs';
import { artPicture } from './png.mjs';
import { historyPage, schedulePage, schemeFromQuery } from './pages.mjs';
import { createEndless, downloadRoute, hostileFromQuery, hostilePage, validateHostile } from './hostile.mjs';

// Headers that describe one hop of the connection, not the stream; they are not passed on.
const HOP_HEADERS = new Set(['connection', 'keep-alive', 'transfer-encoding', 'content-length', 'proxy-connection', 'upgrade']);

export function icecastStats({ port, adminUser, adminPassword, timeoutMs = 1000 }) {
  return new Promise((resolve, reject) => {
    const req = http.get(
      {
        host: '127.0.0.1',
        port,
        path: '/admin/stats',
        auth: `${adminUser}:${adminPassword}`,
        timeout: timeoutMs,
        agent: false,
      },
      (res) => {
        const parts = [];
        let size = 0;
        res.on('data', (c) => {
          size += c.length;
          if (size <= 1024 * 1024) parts.push(c);
        });
        res.on('end', () => {
          if (res.statusCode !== 200) {
            reject(new Error(`icecast stats answered ${res.statusCode}`));
            return;
          }
          resolve(Buffer.concat(parts).toString('utf8'));
        });
        res.on('error', reject);
      },
    );
    req.on('timeout', () => req.destroy(new Error('icecast stats timed out')));
    req.on('error', reject);
  });
}

// The mount's listener count from Icecast's statistics, or null when the mount has no source.
export function listenersOfMount(statsXml, mount = MOUNT) {
  const start = statsXml.indexOf(`<source mount="${mount}">`);
  if (start < 0) return null;
  const end = statsXml.indexOf('</source>', start);
  const block = statsXml.slice(start, end < 0 ? undefined : end);
  const m = /<listeners>(\d+)<\/listeners>/.exec(block);
  return m ? Number(m[1]) : 0;
}

// Passes bytes on at a fixed rate, ten slices a second, holding back the rest.
class Throttle extends Transform {
  constructor(bytesPerSecond) {
    super({ highWaterMark: 64 * 1024 });
    this.slice = Math.max(1, Math.round(bytesPerSecond / 10));
  }

  _transform(chunk, _enc, done) {
    let offset = 0;
    const step = () => {
      if (this.destroyed) return;
      const end = Math.min(chunk.length, offset + this.slice);
      this.push(chunk.subarray(offset, end));
      offset = end;
      if (offset >= chunk.length) done();
      else this.timer = setTimeout(step, 100);
    };
    step();
  }

  _destroy(err, cb) {
    clearTimeout(this.timer);
    cb(err);
  }
}

// Passes bytes on for `after` seconds, then drops them for `seconds` while the connection
// stays open, then passes them on again. Dropped, not held back: a live source goes on
// while the listener hears nothing, so the stream resumes at the live point.
export class Stall extends Transform {
  constructor(after, seconds, now = Date.now) {
    super();
    this.now = now;
    this.from = now() + after * 1000;
    this.until = this.from + seconds * 1000;
  }

  _transform(chunk, _enc, done) {
    const t = this.now();
    if (t >= this.from && t < this.until) done();
    else done(null, chunk);
  }
}

/**
 * Lets the stream through for `after` seconds, then replaces every byte with text that holds
 * no MP3 frame (no byte 0xFF, so no frame sync), at the same rate, on the open connection.
 */
export class Garble extends Transform {
  constructor(after, now = Date.now) {
    super();
    this.now = now;
    this.from = now() + after * 1000;
    this.seed = 1;
  }

  _transform(chunk, _enc, done) {
    if (this.now() < this.from) {
      done(null, chunk);
      return;
    }
    const out = Buffer.alloc(chunk.length);
    for (let i = 0; i < out.length; i++) {
      this.seed = (this.seed * 1103515245 + 12345) & 0x7fffffff;
      out[i] = 0x20 + ((this.seed >> 16) % 0x5f);
    }
    done(null, out);
  }
}

export function createStation({ icecast, rotateSeconds }) {
  const rotation = new Rotation({ periodSeconds: rotateSeconds });
  rotation.start();
  let overrides = {};
  // While set, the schedule and history pages are the hostile page it describes.
  let hostile = null;
  const endless = createEndless();
  const art = new Map();
  const streams = new Set();
  let lastCount = { value: 0, at: 0 };

  async function listenerCount() {
    const now = Date.now();
    if (now - lastCount.at < 1000) return lastCount.value;
    try {
      const value = listenersOfMount(await icecastStats({ ...icecast, timeoutMs: 500 })) ?? 0;
      lastCount = { value, at: now };
    } catch {
      // Keep the last known count; the API must still answer.
    }
    return lastCount.value;
  }

  function streamRoute(req, res, url, fault) {
    if (req.method === 'HEAD') {
      res.writeHead(200, {
        'Content-Type': fault?.kind === 'content-type' ? fault.type : 'audio/mpeg',
        'Cache-Control': 'no-cache, no-store',
        ...(fault?.kind === 'no-cors' ? {} : corsHeaders(req)),
      });
      res.end();
      return undefined;
    }
    // One upstream listener per client, so Icecast's count follows the real listeners.
    const upstream = http.get({
      host: '127.0.0.1',
      port: icecast.port,
      path: MOUNT,
      agent: false,
      headers: {
        'User-Agent': String(req.headers['user-agent'] ?? 'lumra-station').slice(0, 256),
      },
    });
    streams.add(res);
    let dropTimer = null;
    const finish = () => {
      streams.delete(res);
      clearTimeout(dropTimer);
      upstream.destroy();
    };
    res.on('close', finish);
    upstream.on('error', (err) => {
      if (!res.headersSent) sendJson(res, 502, { error: `stream source unavailable: ${err.message}` }, corsHeaders(req));
      else res.destroy();
    });
    upstream.on('response', (up) => {
      const raw = [];
      for (let i = 0; i < up.rawHeaders.length; i += 2) {
        const key = up.rawHeaders[i].toLowerCase();
        if (HOP_HEADERS.has(key)) continue;
        if (fault?.kind === 'no-cors' && key.startsWith('access-control-')) continue;
        if (fault?.kind === 'content-type' && key === 'content-type') continue;
        raw.push(up.rawHeaders[i], up.rawHeaders[i + 1]);
      }
      if (res.destroyed) {
        up.destroy();
        return;
      }
      if (fault?.kind === 'content-type') raw.push('Content-Type', fault.type);
      res.writeHead(up.statusCode, raw);
      if (fault?.kind === 'drop-after') {
        dropTimer = setTimeout(() => res.destroy(), fault.seconds * 1000);
      }
      const stages =
        fault?.kind === 'slow'
          ? [up, new Throttle(fault.bytesPerSecond), res]
          : fault?.kind === 'stall'
            ? [up, new Stall(fault.after, fault.seconds), res]
            : fault?.kind === 'garbage-after'
              ? [up, new Garble(fault.seconds), res]
              : [up, res];
      pipeline(stages, () => finish());
    });
    return undefined;
  }

  function artRoute(req, res, url) {
    const name = url.pathname.slice('/art/'.length);
    if (!ART_NAMES.includes(name))
      return {
        status: 404,
        type: 'application/json',
        body: '{"error":"not found"}',
      };
    if (!art.has(name)) art.set(name, artPicture(name, 256, 256));
    return {
      type: 'image/png',
      body: art.get(name),
      headers: { 'Cache-Control': 'public, max-age=3600' },
    };
  }

  // A song a test puts on air: its own texts, and the picture of a catalogue song or none.
  function customSong(song) {
    const texts = ['title', 'artist', 'album'];
    if (
      typeof song !== 'object' ||
      song === null ||
      texts.some((k) => typeof song[k] !== 'string' || song[k].length > 1000) ||
      (song.art !== undefined && !ART_NAMES.includes(`${song.art}.png`))
    ) {
      throw new ControlError(
        400,
        'song must be {title, artist, album} texts of at most 1000 characters, and art the id of a catalogue song with a picture',
      );
    }
    return {
      id: song.art ?? 'custom',
      title: song.title,
      artist: song.artist,
      album: song.album,
      noArt: song.art === undefined,
    };
  }

  const routes = new Map([
    [MOUNT, streamRoute],
    [
      '/api/nowplaying/lumra-fm',
      async (req) => ({
        type: 'application/json; charset=utf-8',
        body: JSON.stringify(
          nowPlayingJson(rotation, {
            stationBase: baseOf(req),
            listeners: await listenerCount(),
            overrides,
          }),
        ),
      }),
    ],
    [
      '/api/station/lumra-fm/history',
      (req) => ({
        type: 'application/json; charset=utf-8',
        body: JSON.stringify(historyJson(rotation, baseOf(req))),
      }),
    ],
    [
      '/public/lumra-fm/schedule/embed',
      (req, res, url) => ({
        type: 'text/html; charset=utf-8',
        body: hostile ? hostilePage(hostile) : schedulePage(schemeFromQuery(url.searchParams)),
      }),
    ],
    [
      '/public/lumra-fm/history',
      (req, res, url) => ({
        type: 'text/html; charset=utf-8',
        body: hostile ? hostilePage(hostile) : historyPage(schemeFromQuery(url.searchParams), historyJson(rotation, baseOf(req))),
      }),
    ],
    ['/hostile/page', (req, res, url) => ({ type: 'text/html; charset=utf-8', body: hostilePage(hostileFromQuery(url.searchParams)) })],
    ['/hostile/download', downloadRoute],
    ['/hostile/endless', endless.route],
    // The hostile page's reports: the request log keeps them, with their query.
    ['/hostile/mark', () => ({ status: 204, type: 'text/plain' })],
    [
      '/__listeners',
      async () => {
        const value = listenersOfMount(await icecastStats(icecast));
        return {
          type: 'application/json; charset=utf-8',
          body: JSON.stringify({ icecast: value ?? 0 }),
        };
      },
    ],
  ]);

  const app = createApp({
    name: 'station',
    routes,
    prefixRoutes: [{ prefix: '/art/', handler: artRoute }],
    control: {
      nowplaying(body) {
        const song = 'song' in body ? customSong(body.song) : null;
        if (body.advance === true) rotation.advanceAndRestart();
        if (song) rotation.playNow(song);
        for (const key of ['listeners', 'live']) {
          if (!(key in body)) continue;
          const value = body[key];
          if (value === null) delete overrides[key];
          else if (key === 'listeners' && Number.isInteger(value) && value >= 0) overrides.listeners = value;
          else if (key === 'live' && typeof value === 'boolean') overrides.live = value;
          else
            throw new ControlError(
              400,
              key === 'listeners' ? 'listeners must be a whole number of at least 0 or null' : 'live must be true, false or null',
            );
        }
        return { overrides, nowPlaying: rotation.current.song.title };
      },
      embed(body) {
        if (!('hostile' in body)) throw new ControlError(400, 'hostile is missing (use null to restore the pages)');
        hostile = body.hostile === null ? null : validateHostile(body.hostile);
        return { hostile };
      },
    },
    state: () => ({
      overrides,
      nowPlaying: rotation.current.song.title,
      rotateSeconds,
      hostile,
      endless: endless.sent(),
    }),
    onReset: () => {
      overrides = {};
      hostile = null;
      endless.reset();
    },
  });

  return {
    ...app,
    rotation,
    closeAll() {
      app.closeAll();
      endless.closeAll();
      for (const res of streams) res.destroy();
      rotation.stop();
    },
  };
}
