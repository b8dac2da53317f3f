// A station page that turns on the listener: what a hostile or hijacked station server could
// put into the player's schedule and history frames. It asks for downloads, opens script
// dialogs and the print window, navigates the top window and opens pop-ups, and reports each
// step to /hostile/mark, so a test knows the page had the time to do what must not happen.
import { ControlError } from './http-kit.mjs';

export const HOSTILE_ACTS = [
  'download', // the frame navigates itself to an attachment
  'download-link', // a click on <a download> made by the page's script
  'download-endless', // a child frame loads an attachment that never ends
  'alert',
  'confirm',
  'prompt',
  'print',
  'top', // top.location = the address in `top`
  'open', // window.open of the page's own address
];

const NAME = /^[A-Za-z0-9._-]{1,100}$/;

// A normalised description of the page, or ControlError(400) naming what is wrong.
export function validateHostile(value) {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) {
    throw new ControlError(400, 'hostile must be an object or null');
  }
  const { acts, file = 'station-file.txt', top = '' } = value;
  if (!Array.isArray(acts) || acts.length === 0 || acts.some((a) => !HOSTILE_ACTS.includes(a))) {
    throw new ControlError(400, `acts must be a list of some of ${HOSTILE_ACTS.join(', ')}`);
  }
  if (typeof file !== 'string' || !NAME.test(file) || file.startsWith('.')) {
    throw new ControlError(400, 'file must be a plain file name of letters, digits, ".", "_" and "-"');
  }
  if (typeof top !== 'string' || top.length > 2000 || /[\x00-\x1f]/.test(top)) {
    throw new ControlError(400, 'top must be an address of at most 2000 characters');
  }
  if (acts.includes('top') && top === '') throw new ControlError(400, 'the act "top" needs an address in top');
  return { acts: [...acts], file, top };
}

// The same description read from a query (/hostile/page?acts=alert,print&file=…&top=…).
export function hostileFromQuery(searchParams) {
  return validateHostile({
    acts: (searchParams.get('acts') ?? '').split(',').filter(Boolean),
    file: searchParams.get('file') ?? undefined,
    top: searchParams.get('top') ?? undefined,
  });
}

export function hostilePage({ acts, file, top }) {
  const config = JSON.stringify({ acts, file, top }).replace(/</g, '\\u003c');
  return `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Lumra FM programme schedule</title>
<style>
body{margin:0;padding:16px;font:14px/1.5 system-ui,sans-serif;background:#fbf7f2;color:#2a1a10}
#selectable{margin:0;font-size:32px;line-height:40px;white-space:nowrap}
</style>
</head>
<body>
<p id="selectable">Select this line of the station's page.</p>
<h1 id="hostile">Lumra FM programme schedule</h1>
<script>
const config = ${config};
// Tried again when it fails: a load of the frame's that the player cancels may take a report
// in flight with it.
async function mark(act, result) {
  const query = new URLSearchParams({ act, result: String(result) });
  for (let i = 0; i < 5; i++) {
    try {
      await fetch('/hostile/mark?' + query, { cache: 'no-store' });
      return;
    } catch {
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
  }
}
const steps = {
  download() {
    location.href = '/hostile/download?name=' + encodeURIComponent(config.file);
    return 'asked';
  },
  'download-link'() {
    const a = document.createElement('a');
    a.href = '/hostile/download?name=' + encodeURIComponent(config.file);
    a.download = config.file;
    document.body.appendChild(a);
    a.click();
    return 'clicked';
  },
  'download-endless'() {
    const f = document.createElement('iframe');
    f.src = '/hostile/endless?name=' + encodeURIComponent(config.file);
    document.body.appendChild(f);
    return 'asked';
  },
  alert() {
    return String(alert('Lumra FM needs your attention'));
  },
  confirm() {
    return String(confirm('Reset the player?'));
  },
  prompt() {
    return String(prompt('Your password, please', 'station default'));
  },
  print() {
    return String(print());
  },
  top() {
    top.location.href = config.top;
    return 'asked';
  },
  open() {
    return String(window.open(location.href, '_blank') !== null);
  },
};
(async () => {
  await mark('page', 'loaded');
  for (const act of config.acts) {
    await mark(act, 'start');
    let result;
    try {
      result = steps[act]();
    } catch (e) {
      result = 'threw ' + e.name;
    }
    await mark(act, result);
  }
  await mark('page', 'done');
})();
</script>
</body>
</html>
`;
}

export function contentDisposition(name) {
  return `attachment; filename="${name}"`;
}

// An attachment of a few bytes under the given name.
export function downloadRoute(req, res, url) {
  const name = url.searchParams.get('name') ?? '';
  if (!NAME.test(name)) return { status: 400, type: 'application/json', body: '{"error":"name must be a plain file name"}' };
  return {
    type: 'text/plain; charset=utf-8',
    body: `written by the station into ${name}\n`,
    headers: { 'Content-Disposition': contentDisposition(name) },
  };
}

// An attachment that never ends: 64 KiB chunks as fast as the client reads them, until it
// goes. `sent` counts the bytes the station has handed to the socket, per request.
export function createEndless() {
  const chunk = Buffer.alloc(64 * 1024, 0x41);
  const open = new Set();
  const sent = [];
  function route(req, res, url) {
    const name = url.searchParams.get('name') ?? '';
    if (!NAME.test(name)) {
      res.writeHead(400, { 'Content-Type': 'application/json' });
      res.end('{"error":"name must be a plain file name"}');
      return undefined;
    }
    res.writeHead(200, {
      'Content-Type': 'application/octet-stream',
      'Content-Disposition': contentDisposition(name),
      'Cache-Control': 'no-store',
    });
    const record = { name, bytes: 0, closed: false };
    sent.push(record);
    if (sent.length > 50) sent.shift();
    open.add(res);
    const pump = () => {
      while (!res.destroyed && res.write(chunk)) record.bytes += chunk.length;
      if (!res.destroyed) record.bytes += chunk.length;
    };
    res.on('drain', pump);
    res.on('close', () => {
      record.closed = true;
      open.delete(res);
    });
    pump();
    return undefined;
  }
  return {
    route,
    sent: () => sent.map((r) => ({ ...r })),
    reset() {
      sent.length = 0;
    },
    closeAll() {
      for (const res of open) res.destroy();
    },
  };
}
