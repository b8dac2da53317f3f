// @vitest-environment node
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { build } from 'vite';
import { fillPolicyPlaceholders, policySources } from '../src/config/policy';
import { codeFromText } from './codeFromText';
import { configFileText, resolveBases } from '../src/config/stationDefaults';

const root = join(__dirname, '..');

/** The faces the style sheet declares, in its order, and the npm file each one comes from. */
const embeddedFaces: [[string, number], string][] = [
  [['DM Sans', 300], 'dm-sans-latin-300-normal'],
  [['DM Sans', 300], 'dm-sans-latin-ext-300-normal'],
  [['DM Sans', 400], 'dm-sans-latin-400-normal'],
  [['DM Sans', 400], 'dm-sans-latin-ext-400-normal'],
  [['DM Sans', 500], 'dm-sans-latin-500-normal'],
  [['DM Sans', 500], 'dm-sans-latin-ext-500-normal'],
  [['DM Sans', 600], 'dm-sans-latin-600-normal'],
  [['DM Sans', 600], 'dm-sans-latin-ext-600-normal'],
  [['DM Sans', 700], 'dm-sans-latin-700-normal'],
  [['DM Sans', 700], 'dm-sans-latin-ext-700-normal'],
  [['Cormorant Garamond', 400], 'cormorant-garamond-latin-400-normal'],
  [['Cormorant Garamond', 400], 'cormorant-garamond-latin-ext-400-normal'],
  [['Cormorant Garamond', 600], 'cormorant-garamond-latin-600-normal'],
  [['Cormorant Garamond', 600], 'cormorant-garamond-latin-ext-600-normal'],
  [['Noto Sans Sinhala', 400], 'noto-sans-sinhala-sinhala-400-normal'],
  [['Noto Sans Sinhala', 700], 'noto-sans-sinhala-sinhala-700-normal'],
];

function listFiles(dir: string, base = dir): string[] {
  const out: string[] = [];
  for (const name of readdirSync(dir)) {
    const full = join(dir, name);
    if (statSync(full).isDirectory()) out.push(...listFiles(full, base));
    else out.push(relative(base, full).split('\\').join('/'));
  }
  return out.sort();
}

function pngHeader(bytes: Buffer) {
  expect(bytes.subarray(0, 8)).toEqual(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
  expect(bytes.toString('ascii', 12, 16)).toBe('IHDR');
  return {
    width: bytes.readUInt32BE(16),
    height: bytes.readUInt32BE(20),
    bitDepth: bytes[24],
    colourType: bytes[25],
  };
}

async function buildPage(env: Record<string, string>): Promise<string> {
  const outDir = mkdtempSync(join(tmpdir(), 'lumra-page-'));
  const saved = { ...process.env };
  Object.assign(process.env, env);
  try {
    await build({
      root,
      configFile: join(root, 'vite.config.ts'),
      logLevel: 'silent',
      build: { outDir, emptyOutDir: true },
    });
  } finally {
    for (const key of Object.keys(env)) {
      if (saved[key] === undefined) delete process.env[key];
      else process.env[key] = saved[key];
    }
  }
  return outDir;
}

/**
 * The page a build already made, where the variable `name` names its folder (scripts/test-all
 * passes build/local's, which `cmake --build` has just brought up to date), or else one built
 * here with `env`. Only a folder built here is removed afterwards.
 */
async function pageFrom(name: string, env: Record<string, string>): Promise<{ dir: string; own: boolean }> {
  const given = process.env[name];
  if (given && statSync(given, { throwIfNoEntry: false })?.isDirectory()) return { dir: given, own: false };
  return { dir: await buildPage(env), own: true };
}

describe('document policy sources', () => {
  it.each([
    [
      'https://stream.lumrafm.org',
      'https://lumrafm.org',
      {
        stationConnect: 'https://stream.lumrafm.org http://stream.lumrafm.org',
        serviceConnect: 'https://lumrafm.org',
        stationFrame: 'https://stream.lumrafm.org',
        localImages: '',
      },
    ],
    [
      'http://127.0.0.1:8780',
      'http://127.0.0.1:8781',
      {
        stationConnect: 'https://127.0.0.1:8780 http://127.0.0.1:8780',
        serviceConnect: 'https://127.0.0.1:8781 http://127.0.0.1:8781',
        stationFrame: 'https://127.0.0.1:8780 http://127.0.0.1:8780',
        localImages: 'http://127.0.0.1:8780 http://127.0.0.1:8781',
      },
    ],
  ])('station %s, service %s', (station, service, expected) => {
    expect(policySources(resolveBases(station, service))).toEqual(expected);
  });

  it('leaves no placeholder behind', () => {
    const html = readFileSync(join(root, 'index.html'), 'utf8');
    expect(html).toContain('__LUMRA_');
    expect(fillPolicyPlaceholders(html, resolveBases())).not.toContain('__LUMRA_');
  });
});

describe('code made from text', () => {
  it.each([
    ['eval("1")', 1],
    ['window.eval(x)', 1],
    ['globalThis["eval"](x)', 1],
    ['(0, eval)(x)', 1],
    ['const run = eval; run(x)', 1],
    ['new Function("a", "return a")', 1],
    ['Function("return this")()', 1],
    ['self.Function(x)', 1],
    ['setTimeout("tick()", 10)', 1],
    ['setInterval(`tick()`, 10)', 1],
    ['setTimeout(() => tick(), 10)', 0],
    ['const s = "eval(x) and new Function()"; // eval(y)', 0],
    ['obj.eval(x); x instanceof Function; call.Function(x); ({ eval: 1, Function() {} })', 0],
  ])('%s: %i', (source, count) => {
    expect(codeFromText(source)).toHaveLength(count);
  });
});

describe('page build', () => {
  const local = { VITE_STATION_BASE: 'http://127.0.0.1:8780', VITE_SERVICE_BASE: 'http://127.0.0.1:8781' };
  let shipped: string;
  let withHooks: string;
  const built: string[] = [];

  // The shipped page (the release preset's addresses are the defaults) and the loopback page
  // with the end-to-end hook (the local preset's).
  beforeAll(async () => {
    const pages = [
      await pageFrom('LUMRA_SHIPPED_PAGE', {
        VITE_STATION_BASE: '',
        VITE_SERVICE_BASE: '',
        VITE_LUMRA_TEST_HOOKS: '0',
      }),
      await pageFrom('LUMRA_LOCAL_PAGE', { ...local, VITE_LUMRA_TEST_HOOKS: '1' }),
    ];
    [shipped, withHooks] = pages.map((p) => p.dir);
    built.push(...pages.filter((p) => p.own).map((p) => p.dir));
  }, 120_000);

  afterAll(() => {
    for (const dir of built) rmSync(dir, { recursive: true, force: true });
  });

  it('emits the six page files and the embedded font files', () => {
    for (const dir of [shipped, withHooks]) {
      const files = listFiles(dir);
      const fonts = files.filter((f) => f.endsWith('.woff2'));
      expect(files).toHaveLength(6 + fonts.length);
      expect(fonts.map((f) => f.replace(/-[\w-]{8}\.woff2$/, ''))).toEqual(
        embeddedFaces.map(([, file]) => `assets/${file}`).sort(),
      );
      expect(files.filter((f) => !f.startsWith('assets/index-') && !f.endsWith('.woff2'))).toEqual([
        'ads.json',
        'assets/icon.png',
        'config.json',
        'index.html',
      ]);
      expect(files.filter((f) => /^assets\/index-[\w-]+\.js$/.test(f))).toHaveLength(1);
      expect(files.filter((f) => /^assets\/index-[\w-]+\.css$/.test(f))).toHaveLength(1);
    }
  });

  it('writes the document with its head in order, one script and one style sheet, nothing inline', () => {
    const html = readFileSync(join(shipped, 'index.html'), 'utf8');
    const doc = new DOMParserLike(html);
    expect(doc.order()).toEqual([
      'meta charset',
      'link icon',
      'meta viewport',
      'meta csp',
      'title',
      'script',
      'link stylesheet',
      // the first picture's faces, asked for while the document is read
      ...Array<string>(5).fill('link preload'),
    ]);
    for (const [, href] of html.matchAll(/<link rel="preload" href="([^"]*)"[^>]*>/g)) {
      expect(href).toMatch(/^\.\/assets\/[a-z-]+-latin-\d00-normal-[\w-]+\.woff2$/);
      expect(existsSync(join(shipped, href))).toBe(true);
    }
    expect(html).toMatch(/<html lang="en" class="dark">/);
    expect(html).toMatch(/<script type="module" crossorigin src="\.\/assets\/index-[\w-]+\.js"><\/script>/);
    expect(html).toMatch(/<link rel="stylesheet" crossorigin href="\.\/assets\/index-[\w-]+\.css">/);
    // The faces come with the page: outside the policy text the document names no font host.
    const outsidePolicy = html.replace(/<meta\s+http-equiv="Content-Security-Policy"[^>]*>/, '');
    expect(outsidePolicy).not.toMatch(/fonts\.(googleapis|gstatic)\.com/);
    expect(outsidePolicy).not.toMatch(/https?:\/\//);
    expect(html).toContain('<div id="root"></div>');
    expect(html.match(/<script/g)).toHaveLength(1);
    expect(html).not.toMatch(/<style/);
    expect(html).not.toContain('modulepreload');
  });

  it('puts the build addresses into the fallback policy', () => {
    const policyOf = (dir: string) => {
      const html = readFileSync(join(dir, 'index.html'), 'utf8');
      const content = /http-equiv="Content-Security-Policy"\s+content="([^"]*)"/.exec(html)![1];
      return content
        .split(';')
        .map((d) => d.trim().split(/\s+/).join(' '))
        .filter(Boolean);
    };
    expect(policyOf(shipped)).toEqual([
      "default-src 'self' lumra:",
      "script-src 'self' 'unsafe-inline'",
      "style-src 'self' 'unsafe-inline'",
      "img-src 'self' data: https: blob: lumra:",
      "media-src 'self' https: blob: http:",
      "font-src 'self' data:",
      "connect-src 'self' https://stream.lumrafm.org http://stream.lumrafm.org https://lumrafm.org ipc:",
      "frame-src 'self' https://stream.lumrafm.org blob:",
    ]);
    expect(policyOf(withHooks)[6]).toContain('http://127.0.0.1:8780 https://127.0.0.1:8781 http://127.0.0.1:8781');
    // the local station's pictures: its http origins, in the loopback build only
    expect(policyOf(withHooks)[3]).toBe(
      "img-src 'self' data: https: blob: lumra: http://127.0.0.1:8780 http://127.0.0.1:8781",
    );
  });

  it("turns no text into code at run time: the policy gives no 'unsafe-eval'", () => {
    for (const dir of [shipped, withHooks]) {
      const scripts = listFiles(dir).filter((f) => /\.m?js$/.test(f));
      expect(scripts.length).toBeGreaterThan(0);
      for (const file of scripts) expect(codeFromText(readFileSync(join(dir, file), 'utf8')), file).toEqual([]);
    }
  });

  it('writes config.json from the same defaults the page uses', () => {
    expect(readFileSync(join(shipped, 'config.json'), 'utf8')).toBe(configFileText(resolveBases()));
    const localText = readFileSync(join(withHooks, 'config.json'), 'utf8');
    expect(localText).toBe(configFileText(resolveBases(local.VITE_STATION_BASE, local.VITE_SERVICE_BASE)));
    const script = readFileSync(
      join(
        withHooks,
        listFiles(withHooks).find((f) => f.endsWith('.js'))!,
      ),
      'utf8',
    );
    expect(script).toContain('http://127.0.0.1:8780');
  });

  it('ships a sample promotions document', () => {
    const ads = JSON.parse(readFileSync(join(shipped, 'ads.json'), 'utf8'));
    expect(ads.version).toBe(1);
    expect(ads.notices).toHaveLength(3);
    expect(ads.notices.map((n: { type: string }) => n.type).sort()).toEqual(['event', 'event', 'info']);
    expect(ads.banners).toHaveLength(3);
    expect(ads.ads).toHaveLength(2);
    for (const item of [...ads.notices, ...ads.banners, ...ads.ads]) expect(item.active).toBe(true);
    for (const ad of ads.ads)
      expect(ad).toMatchObject({
        imageUrl: expect.any(String),
        linkUrl: expect.any(String),
        buttonLabel: expect.any(String),
      });
    expect(new Set(ads.ads.map((a: { id: string }) => a.id)).size).toBe(2);
  });

  it('ships a 512 x 512 RGBA icon', () => {
    expect(pngHeader(readFileSync(join(shipped, 'assets/icon.png')))).toEqual({
      width: 512,
      height: 512,
      bitDepth: 8,
      colourType: 6,
    });
  });

  it('contains the end-to-end hook only when the build enables it', () => {
    const scriptOf = (dir: string) =>
      readFileSync(
        join(
          dir,
          listFiles(dir).find((f) => f.endsWith('.js'))!,
        ),
        'utf8',
      );
    expect(scriptOf(shipped)).not.toContain('__lumraTest');
    expect(scriptOf(withHooks)).toContain('__lumraTest');
    // Nor the waits the tests may shorten.
    for (const name of [
      'reconnectDelaysMs',
      'carouselAdvanceMs',
      'stallBusyMs',
      'stallDeadMs',
      'nowPlayingTimeoutMs',
    ]) {
      expect(scriptOf(shipped)).not.toContain(name);
      expect(scriptOf(withHooks)).toContain(name);
    }
  });

  it('keeps the theme layer and the utility colours in the style sheet', () => {
    const css = readFileSync(
      join(
        shipped,
        listFiles(shipped).find((f) => f.endsWith('.css'))!,
      ),
      'utf8',
    );
    for (const needle of [
      '--saffron',
      '--icon-muted',
      '.theme-light',
      '.grain-overlay',
      '@keyframes wave',
      '.bg-surface-400',
      '.animate-spin',
      'DM Sans',
    ]) {
      expect(css).toContain(needle);
    }
  });

  it('declares each embedded face from its own file beside the style sheet', () => {
    const cssFile = listFiles(shipped).find((f) => f.endsWith('.css'))!;
    const css = readFileSync(join(shipped, cssFile), 'utf8');
    const faces = [...css.matchAll(/@font-face\s*\{([^}]*)\}/g)].map(([, body]) => {
      const family = /font-family:\s*['"]?([^;'"]+)['"]?/.exec(body)![1];
      const weight = Number(/font-weight:\s*(\d+)/.exec(body)![1]);
      const urls = [...body.matchAll(/url\(["']?([^)"']+)["']?\)/g)].map(([, u]) => u);
      return { family, weight, urls };
    });
    expect(faces.map(({ family, weight }) => [family, weight])).toEqual(embeddedFaces.map(([face]) => face));
    for (const { urls } of faces) {
      expect(urls).toHaveLength(1);
      expect(urls[0]).toMatch(/^\.\/[\w-]+\.woff2$/);
      const served = join(shipped, 'assets', urls[0]);
      expect(readFileSync(served).subarray(0, 4).toString('latin1')).toBe('wOF2');
    }
    expect(css).not.toMatch(/url\(["']?https?:/);
  });
});

/** Just enough of the head's element order to check it, without a DOM. */
class DOMParserLike {
  constructor(private readonly html: string) {}
  order(): string[] {
    const head = /<head>([\s\S]*)<\/head>/.exec(this.html)![1];
    const tags = head.match(/<(meta|link|title|script)\b[^>]*>/g) ?? [];
    return tags.map((tag) => {
      if (tag.startsWith('<meta')) {
        if (tag.includes('charset')) return 'meta charset';
        if (tag.includes('viewport')) return 'meta viewport';
        return 'meta csp';
      }
      if (tag.startsWith('<link')) return `link ${/rel="([^"]+)"/.exec(tag)![1]}`;
      return tag.startsWith('<title') ? 'title' : 'script';
    });
  }
}
