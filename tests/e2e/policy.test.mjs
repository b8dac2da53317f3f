// The content security policy as the live page obeys it: pictures, the page's own requests
// and frames from an origin the policy does not list never leave the page, while the same
// resources from the listed station and service origins load. The servers are this file's
// own, on the station's and service's loopback ports and on one the policy does not name,
// so the origin is the only difference between a case that loads and one that must not.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { launch, serviceBase, startDesktop, stationBase, stopDesktop, waitFor } from './harness.mjs';

const unlistedBase = 'http://127.0.0.1:8795';

// 1×1 PNG.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');
const DOCUMENT = { policy: 'test', list: [1, 2, 3] };

let desktop;
let app;
const servers = [];
const requests = []; // "http://127.0.0.1:port/path?query" of every request the servers saw

function serve(base) {
  const { port } = new URL(base);
  const server = http.createServer((req, res) => {
    requests.push(`${base}${req.url}`);
    const headers = { 'Access-Control-Allow-Origin': '*', 'Cache-Control': 'no-store' };
    const route = new URL(req.url, base).pathname;
    if (route === '/policy/pic.png') res.writeHead(200, { ...headers, 'Content-Type': 'image/png' }).end(PNG);
    else if (route === '/policy/doc.json')
      res.writeHead(200, { ...headers, 'Content-Type': 'application/json' }).end(JSON.stringify(DOCUMENT));
    else if (route === '/policy/frame.html')
      res.writeHead(200, { 'Content-Type': 'text/html' }).end('<!doctype html><p id="framed">framed</p>');
    else res.writeHead(404, headers).end();
  });
  servers.push(server);
  return /** @type {Promise<void>} */ (
    new Promise((resolve, reject) => {
      server.once('error', reject);
      server.listen(Number(port), '127.0.0.1', resolve);
    })
  );
}

let serial = 0;
// A fresh address each time, so neither cache nor an earlier case answers for it.
const address = (base, file) => `${base}/policy/${file}?n=${++serial}`;
const reached = (url) => requests.includes(url);

// The violation the page reported for an address: for a navigation (a frame) the engine
// names only the origin.
function violation(url, directive) {
  const names = [url, new URL(url).origin];
  return app.eval(
    'main',
    `return window.__violations.find((v) => v.directive === ${JSON.stringify(directive)} &&
       ${JSON.stringify(names)}.includes(v.blocked)) ?? null`,
  );
}

before(async () => {
  desktop = await startDesktop({ station: false });
  for (const base of [stationBase, serviceBase, unlistedBase]) await serve(base);
  app = await launch(desktop);
  await app.waitForPage('main');
  await app.eval(
    'main',
    `window.__violations = [];
     document.addEventListener('securitypolicyviolation', (e) =>
       window.__violations.push({ blocked: e.blockedURI, directive: e.effectiveDirective }));
     return true;`,
  );
});

after(async () => {
  for (const server of servers) server.close();
  if (desktop) await stopDesktop(desktop);
});

describe('the policy in the live page', { timeout: 180000 }, () => {
  it('shows a picture from a listed origin and leaves one from an unlisted origin empty', async () => {
    const cases = [
      [stationBase, 'load', 1],
      [serviceBase, 'load', 1],
      [unlistedBase, 'error', 0],
    ];
    for (const [base, outcome, width] of cases) {
      const url = address(base, 'pic.png');
      const seen = await app.eval(
        'main',
        `const img = new Image();
         const outcome = await new Promise((resolve) => {
           img.onload = () => resolve('load');
           img.onerror = () => resolve('error');
           img.src = ${JSON.stringify(url)};
         });
         return { outcome, width: img.naturalWidth };`,
      );
      assert.deepEqual(seen, { outcome, width }, url);
      assert.equal(reached(url), outcome === 'load', `${url} reached the server`);
      if (outcome === 'error') await waitFor(`the img-src violation for ${url}`, () => violation(url, 'img-src'));
    }
  });

  const pageFetch = (url) =>
    app.eval(
      'main',
      `try {
         const response = await fetch(${JSON.stringify(url)});
         return { ok: true, body: await response.json() };
       } catch (e) {
         return { ok: false, error: e.name };
       }`,
    );

  it('lets the page fetch() a listed address, and the host command fetch_json read an unlisted one', async () => {
    const listed = address(serviceBase, 'doc.json');
    assert.deepEqual(await pageFetch(listed), { ok: true, body: DOCUMENT });
    assert.ok(reached(listed));

    const byHost = address(unlistedBase, 'doc.json');
    const fetched = await app.eval(
      'main',
      `try { return { ok: true, value: await window.__lumraHost.invoke('fetch_json', { url: ${JSON.stringify(byHost)} }) }; }
       catch (e) { return { ok: false, error: e.message }; }`,
    );
    assert.deepEqual(fetched, { ok: true, value: DOCUMENT });
    assert.ok(reached(byHost));
  });

  // connect-src names no scheme source: ws: would also match every http: address (wss: every
  // https: one), and the page would reach any server by itself.
  it("refuses the page's own fetch() to an unlisted address", async () => {
    const unlisted = address(unlistedBase, 'doc.json');
    assert.deepEqual(await pageFetch(unlisted), { ok: false, error: 'TypeError' });
    assert.equal(reached(unlisted), false);
    await waitFor('the connect-src violation', () => violation(unlisted, 'connect-src'));
  });

  it('loads a frame of the station and leaves a frame of an unlisted site empty', async () => {
    // What the frame shows, as far as the page may look: a frame of another origin hides it.
    const frame = (url) =>
      app.eval(
        'main',
        `const f = document.createElement('iframe');
         f.src = ${JSON.stringify(url)};
         f.dataset.policyTest = ${JSON.stringify(url)};
         document.body.appendChild(f);
         return true;`,
      );
    const shows = (url) =>
      app.eval(
        'main',
        `const f = [...document.querySelectorAll('iframe[data-policy-test]')].find((e) => e.dataset.policyTest === ${JSON.stringify(url)});
         try {
           return { href: f.contentWindow.location.href, body: f.contentDocument.body ? f.contentDocument.body.innerHTML : '' };
         } catch {
           return 'another origin';
         }`,
      );

    const listed = address(stationBase, 'frame.html');
    await frame(listed);
    await waitFor('the station frame to be requested', () => reached(listed));
    await waitFor('the station frame to show the station', async () => (await shows(listed)) === 'another origin');

    const unlisted = address(unlistedBase, 'frame.html');
    await frame(unlisted);
    await waitFor('the frame-src violation', () => violation(unlisted, 'frame-src'));
    assert.deepEqual(await shows(unlisted), { href: 'about:blank', body: '' });
    assert.equal(reached(unlisted), false);
    await app.eval('main', `document.querySelectorAll('iframe[data-policy-test]').forEach((f) => f.remove()); return true;`);
  });

  // http://<scheme>.localhost is how another platform spells the page's origins; here the
  // engine sends such an address to port 80 of the machine, whatever listens there.
  it("names neither http://ipc.localhost nor http://lumra.localhost: the machine's port 80 hears nothing", async () => {
    const heard = [];
    const port80 = http.createServer((req, res) => {
      heard.push(`${req.headers.host}${req.url}`);
      res.writeHead(200, { 'Access-Control-Allow-Origin': '*', 'Content-Type': 'image/png' }).end(PNG);
    });
    await /** @type {Promise<void>} */ (
      new Promise((resolve, reject) => {
        port80.once('error', reject);
        port80.listen(80, '127.0.0.1', resolve);
      })
    );
    try {
      // The server answers there, as anything on the machine's port 80 would.
      await (await fetch('http://127.0.0.1/probe')).arrayBuffer();
      assert.deepEqual(heard, ['127.0.0.1/probe']);
      const command = `http://ipc.localhost/store_get?n=${++serial}`;
      assert.deepEqual(await pageFetch(command), { ok: false, error: 'TypeError' });
      const picture = `http://lumra.localhost/assets/icon.png?n=${++serial}`;
      const shown = await app.eval(
        'main',
        `const img = new Image();
         return await new Promise((resolve) => {
           img.onload = () => resolve('load');
           img.onerror = () => resolve('error');
           img.src = ${JSON.stringify(picture)};
         });`,
      );
      assert.equal(shown, 'error');
      await waitFor('the connect-src violation', () => violation(command, 'connect-src'));
      await waitFor('the img-src violation', () => violation(picture, 'img-src'));
      assert.deepEqual(heard, ['127.0.0.1/probe']);
    } finally {
      port80.close();
    }
  });

  it('turns no text into code in the page: eval and the Function constructor are refused', async () => {
    const outcome = await app.eval(
      'main',
      `const tries = {
         eval: () => eval('1 + 1'),
         'indirect eval': () => (0, eval)('1 + 1'),
         Function: () => new Function('return 2')(),
       };
       const out = {};
       for (const [name, run] of Object.entries(tries)) {
         try { out[name] = 'ran: ' + run(); } catch (e) { out[name] = e.name; }
       }
       return out;`,
    );
    assert.deepEqual(outcome, { eval: 'EvalError', 'indirect eval': 'EvalError', Function: 'EvalError' });
    await waitFor('the script-src violation for eval', () =>
      app.eval('main', "return window.__violations.some((v) => v.directive === 'script-src' && v.blocked === 'eval')"),
    );
  });
});
