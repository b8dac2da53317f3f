// The page's type faces come with the page: in the real program both faces load from the
// page's own files, the views use them, and nothing is asked of a web font service. Run with no
// route to the outside (CI has none; by hand: inside `unshare -n`), so a face that still
// depended on the font service would fail to load here.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import * as h from './harness.mjs';

let desktop;
let app;

// Every face the style sheet declares, as `document.fonts.load` names them: each Latin face
// twice (Latin and its extension), the Sinhala face at regular and bold.
const faces = [
  ['DM Sans', 300],
  ['DM Sans', 300],
  ['DM Sans', 400],
  ['DM Sans', 400],
  ['DM Sans', 500],
  ['DM Sans', 500],
  ['DM Sans', 600],
  ['DM Sans', 600],
  ['DM Sans', 700],
  ['DM Sans', 700],
  ['Cormorant Garamond', 400],
  ['Cormorant Garamond', 400],
  ['Cormorant Garamond', 600],
  ['Cormorant Garamond', 600],
  ['Noto Sans Sinhala', 400],
  ['Noto Sans Sinhala', 700],
];

// Draws each text alone on a canvas in a font and returns its pixels as one string per text,
// after loading the faces that text needs. What the engine draws for a character no face has
// is the same box whatever the character; real glyphs of different letters differ.
const DRAW = `async function drawAll(font, texts) {
  await Promise.allSettled(texts.map((t) => document.fonts.load(font, t)));
  await document.fonts.ready;
  const c = document.createElement('canvas');
  c.width = 96; c.height = 64;
  const g = c.getContext('2d', { willReadFrequently: true });
  return texts.map((t) => {
    g.clearRect(0, 0, c.width, c.height);
    g.font = font;
    g.textBaseline = 'middle';
    g.fillStyle = '#000';
    g.fillText(t, 8, 32);
    const d = g.getImageData(0, 0, c.width, c.height).data;
    let ink = 0, colour = 0, text = '';
    for (let i = 0; i < d.length; i += 4) {
      if (d[i + 3] > 0) ink++;
      if (d[i + 3] > 128 && Math.max(d[i], d[i + 1], d[i + 2]) - Math.min(d[i], d[i + 1], d[i + 2]) > 40) colour++;
      text += d[i + 3].toString(16) + d[i].toString(16);
    }
    return { ink, colour, pixels: text };
  });
}
function fontOf(el) {
  const s = getComputedStyle(el);
  return s.fontStyle + ' ' + s.fontWeight + ' 32px ' + s.fontFamily;
}`;

/** No two of the drawings are alike, and none is the drawing of a character no face has. */
function assertRealGlyphs(drawings, what) {
  const [missing, ...glyphs] = drawings;
  assert.ok(missing.ink > 0, `${what}: the missing-glyph box draws something`);
  glyphs.forEach((g, i) => {
    assert.ok(g.ink > 0, `${what} ${i}: ink`);
    assert.notEqual(g.pixels, missing.pixels, `${what} ${i} is the missing-glyph box`);
  });
  const distinct = new Set(glyphs.map((g) => g.pixels));
  assert.equal(distinct.size, glyphs.length, `${what}: different characters draw alike`);
}

describe('the embedded type faces', { timeout: 120000 }, () => {
  before(async () => {
    desktop = await h.startDesktop({ station: false });
    app = await h.launch(desktop);
    await app.waitForPage('main');
  });
  after(async () => {
    if (desktop) await h.stopDesktop(desktop);
  });

  it("asks for the home tab's Latin faces while the document is read, and for no other", async () => {
    // Left to the style sheet, a face is asked for only once a layout finds text set in it, and
    // the page's load event waited for those rounds. Runs first: later tests load every face.
    // A face counts as used once the engine has loaded it for text it lays out (a preloaded
    // file alone leaves the face unloaded); the song's title shows the display face.
    const report = await app.eval(
      'main',
      `const t = window.__lumraTest;
       t.player.setState({ nowPlaying: { title: 'Morning Pirith', artist: 'Velasondra Choir', album: '', artUrl: '', isLive: true, listeners: 0, stationName: '' } });
       await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
       await document.fonts.ready;
       const preloaded = [...document.querySelectorAll('link[rel="preload"][as="font"]')].map((l) => {
         const m = /\\/([a-z-]+)-latin-(\\d+)-normal-[^/]*\\.woff2$/.exec(l.href);
         return m ? m[1] + '-' + m[2] : l.href;
       });
       const used = [...document.fonts]
         .filter((f) => f.status === 'loaded' && /^U\\+0-FF\\b/i.test(f.unicodeRange))
         .map((f) => f.family.replace(/["']/g, '').toLowerCase().replace(/ /g, '-') + '-' + f.weight);
       return { preloaded: preloaded.sort(), used: used.sort() };`,
    );
    assert.ok(report.used.includes('cormorant-garamond-600'), JSON.stringify(report.used));
    assert.deepEqual(report.preloaded, report.used);
  });

  it('loads every declared face from the page itself', async () => {
    const report = await app.eval(
      'main',
      `// Each declared face asked for itself: a load for text covers only the faces whose range
       // the text meets, and could settle before a second range's file had come.
       await Promise.allSettled([...document.fonts].map((f) => f.load()));
       return [...document.fonts].map((f) => [f.family.replace(/["']/g, ''), Number(f.weight), f.status]);`,
    );
    const declared = report.map(([family, weight]) => [family, weight]);
    assert.deepEqual(declared, faces, 'the style sheet declares exactly these faces');
    for (const [family, weight, status] of report) {
      assert.equal(status, 'loaded', `${family} ${weight}`);
    }
  });

  it('draws text in the faces, not in the fallbacks', async () => {
    // A face that is missing would measure exactly like the fallback named after it.
    const widths = await app.eval(
      'main',
      `const c = document.createElement('canvas').getContext('2d');
       const text = 'Velasondra Memorial Radio Station 0123456789';
       const width = (font) => { c.font = font; return c.measureText(text).width; };
       return {
         sans: [width('400 20px "DM Sans", monospace'), width('400 20px monospace')],
         display: [width('600 20px "Cormorant Garamond", monospace'), width('600 20px monospace')],
       };`,
    );
    assert.notEqual(widths.sans[0], widths.sans[1], 'DM Sans measures like the fallback');
    assert.notEqual(widths.display[0], widths.display[1], 'Cormorant Garamond measures like the fallback');
  });

  it('sets the text face on the page and the display face on display titles', async () => {
    const families = await app.eval(
      'main',
      `const display = document.querySelector('.font-display');
       return {
         body: getComputedStyle(document.body).fontFamily,
         display: display ? getComputedStyle(display).fontFamily : null,
       };`,
    );
    assert.match(families.body, /^"?DM Sans"?,/);
    assert.ok(families.display, 'the main window shows a display title');
    assert.match(families.display, /^"?Cormorant Garamond"?,/);
  });

  it("draws a Sinhala title with real Sinhala glyphs, from the page's own face", async () => {
    // A private-use character stands for any character no face has.
    const texts = ['\uE000', 'ක', 'ග', 'ම', 'ය', 'ල', 'ස', 'ශ්‍රී'];
    const drawn = await app.eval(
      'main',
      `${DRAW}
       const t = window.__lumraTest;
       t.player.setState({ nowPlaying: { title: 'ශ්‍රී බුද්ධ වන්දනා', artist: 'ධර්ම දේශනා', album: '', artUrl: '', isLive: true, listeners: 0, stationName: '' } });
       await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
       const title = document.querySelector('[data-testid="track-title"]');
       const font = fontOf(title);
       const used = await document.fonts.load(font, title.textContent);
       return {
         text: title.textContent,
         faces: used.map((f) => f.family.replace(/["']/g, '')),
         drawings: await drawAll(font, ${JSON.stringify(texts)}),
       };`,
    );
    assert.equal(drawn.text, 'ශ්‍රී බුද්ධ වන්දනා');
    assert.ok(drawn.faces.includes('Noto Sans Sinhala'), `faces used: ${drawn.faces}`);
    assertRealGlyphs(drawn.drawings, 'Sinhala letter');
  });

  it("draws the Latin letters with marks of a word in the word's own face", async () => {
    // The long vowels of Pali and Sinhala names written in Latin letters. (DM Sans has no
    // letters with a dot below or above, such as ṃ: those come from the system's sans-serif.)
    const drawn = await app.eval(
      'main',
      `${DRAW}
       const stack = getComputedStyle(document.body).fontFamily;
       const text = 'āīūĀ';
       const [inStack] = await drawAll('400 32px ' + stack, [text]);
       const [inFace] = await drawAll('400 32px "DM Sans", serif', [text]);
       const [inSerif] = await drawAll('400 32px serif', [text]);
       return { stack, same: inStack.pixels === inFace.pixels, fromFace: inFace.pixels !== inSerif.pixels };`,
    );
    assert.ok(drawn.fromFace, 'DM Sans has no long vowels: they come from the fallback');
    assert.ok(drawn.same, `the page's stack (${drawn.stack}) draws the long vowels from another face`);
  });

  it('draws the emoji of a notice in colour, each its own glyph', async () => {
    const texts = ['\uE000', '📢', '🙏', '🌸', '🪷'];
    const drawn = await app.eval(
      'main',
      `${DRAW}
       const notices = document.querySelector('[data-testid="notices"] .marquee-text') ?? document.body;
       return drawAll(fontOf(notices), ${JSON.stringify(texts)});`,
    );
    assertRealGlyphs(drawn, 'emoji');
    for (const [i, d] of drawn.slice(1).entries()) {
      assert.ok(d.colour > 20, `emoji ${i} has no colour (${d.colour} coloured pixels)`);
    }
  });

  it("writes digits in the page's face with figures of one width", async () => {
    const report = await app.eval(
      'main',
      `const el = document.querySelector('[data-testid="volume-percent"]');
       const s = getComputedStyle(el);
       return { family: s.fontFamily, numeric: s.fontVariantNumeric };`,
    );
    assert.match(report.family, /^"?DM Sans"?,/);
    assert.equal(report.numeric, 'tabular-nums');
  });

  it('asks no web font service for anything', async () => {
    const requested = await app.eval(
      'main',
      `return [...document.querySelectorAll('link[href]')].map((l) => l.href)
         .concat(performance.getEntriesByType('resource').map((e) => e.name));`,
    );
    const outside = requested.filter((address) => /^https?:/.test(address) && /font/i.test(address));
    assert.deepEqual(outside, []);
  });
});
