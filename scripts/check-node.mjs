// Fails, with what to do about it, when this Node.js is not one the page's build and tests
// accept. The accepted range is read from the `engines` of Vite and jsdom in the
// page's lock file, so it follows them when they are upgraded. Written for old Node
// releases too (Debian 12 ships 18): this is what tells the listener theirs is too old.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const lockFile = process.argv[2] || path.join(root, 'renderer/package-lock.json');
const version = process.argv[3] || process.versions.node;
const gates = ['vite', 'jsdom'];

function parse(text) {
  const parts = text.replace(/^v/, '').split('.').map((p) => Number(p));
  while (parts.length < 3) parts.push(0);
  return parts.slice(0, 3);
}

function compare(a, b) {
  for (let i = 0; i < 3; i += 1) if (a[i] !== b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

// The forms npm packages use in `engines.node`: "^a.b.c", ">=a.b.c", "a" or "a.b.c",
// joined by "||", each alternative possibly a space-separated conjunction.
function satisfies(have, range) {
  return range.split('||').some((alternative) =>
    alternative
      .trim()
      .split(/\s+/)
      .filter(Boolean)
      .every((term) => {
        const m = /^(\^|>=|>|<=|<|=)?\s*v?(\d+(?:\.\d+){0,2})$/.exec(term);
        if (!m) throw new Error(`unexpected version range term "${term}" in "${range}"`);
        const [op = '', text] = [m[1], m[2]];
        const want = parse(text);
        const c = compare(have, want);
        switch (op) {
          case '^':
            return c >= 0 && have[0] === want[0];
          case '>=':
            return c >= 0;
          case '>':
            return c > 0;
          case '<=':
            return c <= 0;
          case '<':
            return c < 0;
          default: {
            // "20" means any 20.x.y; "20.19.0" means exactly that.
            const given = text.split('.').length;
            return have.slice(0, given).every((n, i) => n === want[i]);
          }
        }
      }),
  );
}

const lock = JSON.parse(fs.readFileSync(lockFile, 'utf8'));
const have = parse(version);
const needs = gates
  .map((name) => ({ name, entry: lock.packages?.[`node_modules/${name}`] }))
  .filter(({ entry }) => entry?.engines?.node)
  .map(({ name, entry }) => ({ name, version: entry.version, range: entry.engines.node }));
const unmet = needs.filter(({ range }) => !satisfies(have, range));

if (unmet.length > 0) {
  const lines = [
    `Node.js ${version} does not suit the page's build and tests:`,
    ...needs.map(({ name, version: v, range }) => `  ${name} ${v} needs Node ${range}`),
    '',
    "Debian 12's own nodejs package is 18.x. Install a newer Node (22 LTS suits all of the above),",
    'then run this again. Either system-wide from NodeSource:',
    '  curl -fsSL https://deb.nodesource.com/setup_22.x | sudo -E bash -',
    '  sudo apt-get install -y nodejs',
    'or for your user with nvm (https://github.com/nvm-sh/nvm):',
    '  curl -o- https://raw.githubusercontent.com/nvm-sh/nvm/v0.40.3/install.sh | bash',
    '  . ~/.nvm/nvm.sh && nvm install 22',
  ];
  console.error(lines.join('\n'));
  process.exit(1);
}
