// What both servers share: request dispatch, CORS, the fault table and how each fault is
// played out on a real socket, the redirect chain, the request log and the control routes.

export const MAX_FAULTS = 200;
export const MAX_HELD = 256;
export const REQUEST_LOG_SIZE = 200;
export const MAX_CONTROL_BODY = 64 * 1024;
const MAX_REDIRECTS = 50;

const FAULT_KINDS = new Set([
  'status',
  'redirect',
  'redirect-no-location',
  'bad-json',
  'trailing-text',
  'hang',
  'slow',
  'no-cors',
  'drop-after',
  'outage',
  'stall',
  'garbage-after',
  'endless',
  'content-type',
  'delay',
]);

export class ControlError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

const isInt = (v) => Number.isInteger(v);

// Returns a normalised fault or throws ControlError(400) naming what is wrong.
export function validateFault(fault, outerTimes) {
  if (fault === null || typeof fault !== 'object' || Array.isArray(fault)) {
    throw new ControlError(400, 'fault must be an object or null');
  }
  if (!FAULT_KINDS.has(fault.kind)) {
    throw new ControlError(400, `unknown fault kind: ${JSON.stringify(fault.kind)}`);
  }
  const out = { kind: fault.kind };
  switch (fault.kind) {
    case 'status':
      if (!isInt(fault.status) || fault.status < 200 || fault.status > 999) {
        throw new ControlError(400, 'status must be a whole number from 200 to 999');
      }
      out.status = fault.status;
      break;
    case 'redirect':
      if (!isInt(fault.count) || fault.count < 1 || fault.count > MAX_REDIRECTS) {
        throw new ControlError(400, `count must be a whole number from 1 to ${MAX_REDIRECTS}`);
      }
      out.count = fault.count;
      out.code = fault.code ?? 302;
      if (![301, 302, 303, 307, 308].includes(out.code)) {
        throw new ControlError(400, 'code must be 301, 302, 303, 307 or 308');
      }
      break;
    case 'redirect-no-location':
      out.code = fault.code ?? 302;
      if (!isInt(out.code) || out.code < 300 || out.code > 399) {
        throw new ControlError(400, 'code must be a 3xx status');
      }
      break;
    case 'slow':
      if (!isInt(fault.bytesPerSecond) || fault.bytesPerSecond < 1 || fault.bytesPerSecond > 100_000_000) {
        throw new ControlError(400, 'bytesPerSecond must be a whole number from 1 to 100000000');
      }
      out.bytesPerSecond = fault.bytesPerSecond;
      break;
    case 'drop-after':
      if (typeof fault.seconds !== 'number' || !(fault.seconds >= 0) || fault.seconds > 3600) {
        throw new ControlError(400, 'seconds must be a number from 0 to 3600');
      }
      out.seconds = fault.seconds;
      break;
    case 'outage':
      if (typeof fault.seconds !== 'number' || !(fault.seconds > 0) || fault.seconds > 3600) {
        throw new ControlError(400, 'seconds must be a number above 0, at most 3600');
      }
      out.seconds = fault.seconds;
      break;
    case 'stall':
      if (typeof fault.after !== 'number' || !(fault.after >= 0) || fault.after > 3600) {
        throw new ControlError(400, 'after must be a number from 0 to 3600');
      }
      if (typeof fault.seconds !== 'number' || !(fault.seconds > 0) || fault.seconds > 3600) {
        throw new ControlError(400, 'seconds must be a number above 0, at most 3600');
      }
      out.after = fault.after;
      out.seconds = fault.seconds;
      break;
    case 'garbage-after':
      if (typeof fault.seconds !== 'number' || !(fault.seconds >= 0) || fault.seconds > 3600) {
        throw new ControlError(400, 'seconds must be a number from 0 to 3600');
      }
      out.seconds = fault.seconds;
      break;
    case 'delay':
      if (typeof fault.seconds !== 'number' || !(fault.seconds > 0) || fault.seconds > 3600) {
        throw new ControlError(400, 'seconds must be a number above 0, at most 3600');
      }
      out.seconds = fault.seconds;
      break;
    case 'content-type':
      // It goes out as a header as it is: nothing that could end the header or start another.
      if (typeof fault.type !== 'string' || !/^[\x20-\x7e]{1,200}$/.test(fault.type)) {
        throw new ControlError(400, 'type must be a text of 1 to 200 printable ASCII characters');
      }
      out.type = fault.type;
      break;
    default:
      break;
  }
  const times = fault.times ?? outerTimes;
  if (times !== undefined && times !== null) {
    if (!isInt(times) || times < 1) throw new ControlError(400, 'times must be a whole number of at least 1');
    out.times = times;
  }
  return out;
}

export function validatePath(path) {
  if (typeof path !== 'string' || !path.startsWith('/') || path.startsWith('//') || path.length > 1024) {
    throw new ControlError(400, 'path must be a text beginning with a single "/"');
  }
  if (path.includes('?') || path.includes('#')) {
    throw new ControlError(400, 'path must not carry a query or fragment; faults match the path alone');
  }
  if (path.startsWith('/__control')) throw new ControlError(400, 'control routes cannot be faulted');
  return path;
}

export class FaultTable {
  constructor(now = Date.now) {
    this.faults = new Map();
    this.now = now;
  }

  set(path, fault) {
    if (!this.faults.has(path) && this.faults.size >= MAX_FAULTS) {
      throw new ControlError(409, `at most ${MAX_FAULTS} faults at once; clear some first`);
    }
    const entry = { ...fault };
    // An outage ends by itself, as a server that comes back does.
    if (fault.kind === 'outage') entry.until = this.now() + fault.seconds * 1000;
    this.faults.set(path, entry);
  }

  clear(path) {
    this.faults.delete(path);
  }

  reset() {
    this.faults.clear();
  }

  // The fault for this request, counting it against "times".
  take(path) {
    const fault = this.faults.get(path);
    if (!fault) return null;
    if (fault.until !== undefined && this.now() >= fault.until) {
      this.faults.delete(path);
      return null;
    }
    if (fault.times !== undefined) {
      fault.times -= 1;
      if (fault.times <= 0) this.faults.delete(path);
    }
    return fault;
  }

  toJSON() {
    return Object.fromEntries(this.faults);
  }
}

export class RequestLog {
  constructor(size = REQUEST_LOG_SIZE) {
    this.size = size;
    this.entries = [];
  }

  add(entry) {
    this.entries.push(entry);
    if (this.entries.length > this.size) this.entries.shift();
  }

  query(path, limit) {
    const list = path ? this.entries.filter((e) => e.path === path) : this.entries;
    return list.slice(-limit);
  }

  clear() {
    this.entries = [];
  }
}

const LOOPBACK_ORIGIN = /^https?:\/\/(127\.0\.0\.1|localhost|\[::1\])(:\d{1,5})?$/;

export function allowedOrigin(origin) {
  return origin === 'lumra://localhost' || LOOPBACK_ORIGIN.test(origin);
}

// Known origins are echoed (with Vary) so credentialed and uncredentialed reads both work;
// anything else gets the wildcard like a public API would send.
export function corsHeaders(req) {
  const origin = req.headers.origin;
  if (typeof origin === 'string' && allowedOrigin(origin)) {
    return { 'Access-Control-Allow-Origin': origin, Vary: 'Origin' };
  }
  return { 'Access-Control-Allow-Origin': '*' };
}

export function preflightHeaders(req) {
  const requested = String(req.headers['access-control-request-headers'] ?? '');
  const headers = {
    ...corsHeaders(req),
    'Access-Control-Allow-Methods': 'GET, HEAD, POST, OPTIONS',
    'Access-Control-Max-Age': '600',
  };
  if (/^[A-Za-z0-9\-_, ]{1,512}$/.test(requested)) headers['Access-Control-Allow-Headers'] = requested;
  return headers;
}

export function baseOf(req) {
  const tls = Boolean(req.socket.encrypted);
  return `${tls ? 'https' : 'http'}://127.0.0.1:${req.socket.localPort}`;
}

export function sendJson(res, status, value, extraHeaders = {}) {
  const body = Buffer.from(JSON.stringify(value));
  res.writeHead(status, {
    'Content-Type': 'application/json; charset=utf-8',
    'Content-Length': body.length,
    'Cache-Control': 'no-store',
    ...extraHeaders,
  });
  res.end(body);
}

function readBody(req, limit) {
  return new Promise((resolve, reject) => {
    const parts = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > limit) {
        reject(new ControlError(413, `body larger than ${limit} bytes`));
        req.destroy();
        return;
      }
      parts.push(chunk);
    });
    req.on('end', () => resolve(Buffer.concat(parts)));
    req.on('error', reject);
  });
}

async function readJsonBody(req) {
  const raw = await readBody(req, MAX_CONTROL_BODY);
  if (raw.length === 0) return {};
  try {
    return JSON.parse(raw.toString('utf8'));
  } catch (err) {
    throw new ControlError(400, `body is not JSON: ${err.message}`);
  }
}

const NO_BODY_STATUS = new Set([204, 304]);

// A route answer: { status?, type, body (Buffer|string), headers? }.
export function deliver(req, res, doc, fault) {
  const status = doc.status ?? 200;
  let body = Buffer.isBuffer(doc.body) ? doc.body : Buffer.from(doc.body ?? '');
  if (fault?.kind === 'bad-json') {
    body = Buffer.from('<html><body><h1>502 Bad Gateway</h1></body></html>\n');
  } else if (fault?.kind === 'trailing-text') {
    body = Buffer.concat([body, Buffer.from('\n<!-- served by cache node 7 -->\n')]);
  }
  const headers = {
    'Content-Type': doc.type,
    'Cache-Control': 'no-store',
    ...(fault?.kind === 'no-cors' ? {} : corsHeaders(req)),
    ...(doc.headers ?? {}),
  };
  if (fault?.kind === 'content-type') headers['Content-Type'] = fault.type;
  if (NO_BODY_STATUS.has(status)) {
    res.writeHead(status, headers);
    res.end();
    return;
  }
  if (fault?.kind === 'endless' && req.method !== 'HEAD') {
    res.writeHead(status, headers);
    endless(res, body);
    return;
  }
  headers['Content-Length'] = body.length;
  res.writeHead(status, headers);
  if (req.method === 'HEAD') {
    res.end();
    return;
  }
  if (fault?.kind === 'slow') {
    drip(res, body, fault.bytesPerSecond);
  } else if (fault?.kind === 'drop-after') {
    // Half the promised body, then the connection goes away.
    res.write(body.subarray(0, Math.floor(body.length / 2)));
    const timer = setTimeout(() => res.destroy(), fault.seconds * 1000);
    res.on('close', () => clearTimeout(timer));
  } else {
    res.end(body);
  }
}

// The document's first half, then padding inside a JSON text that never closes, as fast as the
// client takes it, until the client goes.
const ENDLESS_SLICE = Buffer.alloc(64 * 1024, 'x');
function endless(res, body) {
  res.write(Buffer.concat([body.subarray(0, Math.floor(body.length / 2)), Buffer.from('"')]));
  const pump = () => {
    while (!res.destroyed && res.write(ENDLESS_SLICE));
  };
  res.on('drain', pump);
  pump();
}

// Writes the body in ten slices a second at the given rate.
function drip(res, body, bytesPerSecond) {
  const slice = Math.max(1, Math.round(bytesPerSecond / 10));
  let offset = 0;
  const timer = setInterval(() => {
    if (res.destroyed) {
      clearInterval(timer);
      return;
    }
    const end = Math.min(body.length, offset + slice);
    res.write(body.subarray(offset, end));
    offset = end;
    if (offset >= body.length) {
      clearInterval(timer);
      res.end();
    }
  }, 100);
  res.on('close', () => clearInterval(timer));
}

// Keeps a request unanswered until the client gives up; the oldest goes when too many pile up.
export function hold(req, res, held) {
  if (held.size >= MAX_HELD) {
    const oldest = held.values().next().value;
    held.delete(oldest);
    oldest.destroy();
  }
  held.add(res.socket);
  res.on('close', () => held.delete(res.socket));
}

// Redirects carry CORS too: a page's own request needs it on every hop to follow the chain.
function redirectHop(res, base, remaining, target, code, cors) {
  const next =
    remaining > 0
      ? `/__redirect/${remaining}?to=${encodeURIComponent(target)}&code=${code}`
      : `/__redirect/0?to=${encodeURIComponent(target)}`;
  res.writeHead(code, {
    Location: base + next,
    'Content-Length': 0,
    'Cache-Control': 'no-store',
    ...cors,
  });
  res.end();
}

// Answers the faults that replace the reply whole; returns true when it did.
function playReplacingFault(req, res, fault, url, held, cors) {
  switch (fault.kind) {
    case 'status': {
      const headers = { 'Cache-Control': 'no-store', ...cors };
      if (NO_BODY_STATUS.has(fault.status)) {
        res.writeHead(fault.status, headers);
        res.end();
      } else {
        sendJson(res, fault.status, { error: `injected status ${fault.status}` }, headers);
      }
      return true;
    }
    case 'redirect':
      redirectHop(res, baseOf(req), fault.count - 1, url.pathname + url.search, fault.code, cors);
      return true;
    case 'redirect-no-location':
      res.writeHead(fault.code, {
        'Content-Length': 0,
        'Cache-Control': 'no-store',
        ...cors,
      });
      res.end();
      return true;
    case 'hang':
      hold(req, res, held);
      return true;
    case 'outage':
      // No answer at all: the connection goes away as it does when the server is down.
      res.socket?.destroy();
      res.destroy();
      return true;
    default:
      return false;
  }
}

function parseUrl(raw) {
  const path = raw.startsWith('/') ? raw : `/${raw}`;
  return new URL(`http://127.0.0.1${path}`);
}

// routes: Map of exact path -> handler, plus optional prefix routes [{prefix, handler}].
// A handler is (req, res, url, fault, ctx) and either returns a route answer to deliver, or
// handles the response itself and returns undefined.
export function createApp({ name, routes, prefixRoutes = [], control = {}, state = () => ({}), onReset = () => {} }) {
  const faults = new FaultTable();
  const log = new RequestLog();
  const held = new Set();
  // Responses still being sent, by path, so that an outage can cut the streams already open.
  const open = new Map();

  function track(path, res) {
    if (!open.has(path)) open.set(path, new Set());
    const set = open.get(path);
    set.add(res);
    res.on('close', () => {
      set.delete(res);
      if (set.size === 0 && open.get(path) === set) open.delete(path);
    });
  }

  function cutOpen(path) {
    for (const res of open.get(path) ?? []) {
      res.socket?.destroy();
      res.destroy();
    }
  }

  function findRoute(path) {
    const exact = routes.get(path);
    if (exact) return exact;
    for (const r of prefixRoutes) if (path.startsWith(r.prefix)) return r.handler;
    return null;
  }

  async function serveRoute(req, res, url, fault) {
    const handler = findRoute(url.pathname);
    const cors = fault?.kind === 'no-cors' ? {} : corsHeaders(req);
    if (!handler) {
      sendJson(res, 404, { error: 'not found' }, cors);
      return;
    }
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      sendJson(res, 405, { error: 'method not allowed' }, { Allow: 'GET, HEAD, OPTIONS', ...cors });
      return;
    }
    if (fault && playReplacingFault(req, res, fault, url, held, cors)) return;
    const answer = await handler(req, res, url, fault);
    if (!answer) return;
    if (fault?.kind === 'delay') {
      // Made now, sent later: a late answer carries what was true when it was asked for.
      const timer = setTimeout(() => deliver(req, res, answer, fault), fault.seconds * 1000);
      res.on('close', () => clearTimeout(timer));
      return;
    }
    deliver(req, res, answer, fault);
  }

  async function handleControl(req, res, url) {
    const action = url.pathname.slice('/__control/'.length);
    if (req.method === 'GET' && action === 'state') {
      sendJson(res, 200, { server: name, faults: faults.toJSON(), ...state() });
      return;
    }
    if (req.method === 'GET' && action === 'requests') {
      const limit = Math.min(REQUEST_LOG_SIZE, Math.max(1, Number.parseInt(url.searchParams.get('limit') ?? '50', 10) || 50));
      sendJson(res, 200, {
        requests: log.query(url.searchParams.get('path'), limit),
      });
      return;
    }
    if (action === 'state' || action === 'requests') throw new ControlError(405, `${action} takes GET`);
    const known = ['fault', 'reset'].includes(action) || Object.hasOwn(control, action);
    if (!known) throw new ControlError(404, 'unknown control request');
    if (req.method !== 'POST') throw new ControlError(405, `${action} takes POST`);
    const body = await readJsonBody(req);
    if (body === null || typeof body !== 'object' || Array.isArray(body)) {
      throw new ControlError(400, 'body must be a JSON object');
    }
    if (action === 'fault') {
      const path = validatePath(body.path);
      if (body.fault === null) {
        faults.clear(path);
      } else if (body.fault === undefined) {
        throw new ControlError(400, 'fault is missing (use null to clear)');
      } else {
        const fault = validateFault(body.fault, body.times);
        faults.set(path, fault);
        if (fault.kind === 'outage') cutOpen(path);
      }
      sendJson(res, 200, { ok: true, faults: faults.toJSON() });
      return;
    }
    if (action === 'reset') {
      faults.reset();
      log.clear();
      for (const socket of held) socket.destroy();
      held.clear();
      onReset();
      sendJson(res, 200, { ok: true });
      return;
    }
    sendJson(res, 200, { ok: true, ...(control[action](body) ?? {}) });
  }

  async function handle(req, res) {
    let url;
    try {
      url = parseUrl(req.url ?? '/');
    } catch {
      sendJson(res, 400, { error: 'bad request target' });
      return;
    }
    try {
      if (url.pathname.startsWith('/__control/')) {
        await handleControl(req, res, url);
        return;
      }
      log.add({
        at: new Date().toISOString(),
        method: req.method,
        path: url.pathname,
        query: url.search,
        origin: req.headers.origin ?? null,
        userAgent: req.headers['user-agent'] ?? null,
      });
      if (req.method === 'OPTIONS') {
        const fault = faults.faults.get(url.pathname);
        const headers = fault?.kind === 'no-cors' ? {} : preflightHeaders(req);
        res.writeHead(204, { 'Content-Length': 0, ...headers });
        res.end();
        return;
      }
      const hop = /^\/__redirect\/(\d{1,3})$/.exec(url.pathname);
      if (hop) {
        await followHop(req, res, url, Number(hop[1]));
        return;
      }
      track(url.pathname, res);
      await serveRoute(req, res, url, faults.take(url.pathname));
    } catch (err) {
      if (res.headersSent) {
        res.destroy();
        return;
      }
      if (err instanceof ControlError) {
        sendJson(res, err.status, { error: err.message });
      } else {
        console.error(`[${name}] ${req.method} ${req.url}: ${err.stack ?? err}`);
        sendJson(res, 500, { error: 'internal error' });
      }
    }
  }

  async function followHop(req, res, url, remaining) {
    const to = url.searchParams.get('to') ?? '';
    if (!to.startsWith('/') || to.startsWith('//') || to.startsWith('/__')) {
      throw new ControlError(400, 'to must be a local path');
    }
    if (remaining > MAX_REDIRECTS) throw new ControlError(400, 'redirect chain too long');
    const code = Number(url.searchParams.get('code') ?? 302);
    if (![301, 302, 303, 307, 308].includes(code)) throw new ControlError(400, 'code must be 301, 302, 303, 307 or 308');
    if (remaining > 0) {
      redirectHop(res, baseOf(req), remaining - 1, to, code, corsHeaders(req));
      return;
    }
    // The end of the chain is the real document, untouched by the fault that started it.
    await serveRoute(req, res, parseUrl(to), null);
  }

  // Ends every held or streaming connection, for shutdown.
  function closeAll() {
    for (const socket of held) socket.destroy();
    held.clear();
  }

  return { handle, faults, log, held, closeAll };
}

export function attachServerGuards(server) {
  server.maxConnections = 1024;
  server.on('clientError', (err, socket) => {
    if (socket.writable && err.code !== 'ECONNRESET') {
      socket.end('HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n');
    } else {
      socket.destroy();
    }
  });
}
