// The page's type faces come with the page: in the real program both faces load from the
// page's own files, the views use them, and nothing is asked of a web font service. Run with no
// route to the outside (CI has none; by hand: inside `unshare -n`), so a face that still
// depended on the font service would fail to load here.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";

import * as h from "./harness.mjs";

let desktop;
let app;

// Every face the style sheet declares, as `document.fonts.load` names them.
const faces = [
  ["DM Sans", 300],
  ["DM Sans", 400],
  ["DM Sans", 500],
  ["DM Sans", 600],
  ["DM Sans", 700],
  ["Cormorant Garamond", 400],
  ["Cormorant Garamond", 600],
];

describe("the embedded type faces", { timeout: 120000 }, () => {
  before(async () => {
    desktop = await h.startDesktop({ station: false });
    app = await h.launch(desktop);
    await app.waitForPage("main");
  });
  after(async () => {
    if (desktop) await h.stopDesktop(desktop);
  });

  it("loads every declared face from the page itself", async () => {
    const report = await app.eval(
      "main",
      `const wanted = ${JSON.stringify(faces)};
       await Promise.allSettled(wanted.map(([family, weight]) => document.fonts.load(weight + ' 16px "' + family + '"')));
       await document.fonts.ready;
       return [...document.fonts].map((f) => [f.family.replace(/["']/g, ''), Number(f.weight), f.status]);`,
    );
    const declared = report.map(([family, weight]) => [family, weight]);
    assert.deepEqual(
      declared,
      faces,
      "the style sheet declares exactly these faces",
    );
    for (const [family, weight, status] of report) {
      assert.equal(status, "loaded", `${family} ${weight}`);
    }
  });

  it("draws text in the faces, not in the fallbacks", async () => {
    // A face that is missing would measure exactly like the fallback named after it.
    const widths = await app.eval(
      "main",
      `const c = document.createElement('canvas').getContext('2d');
       const text = 'Velasondra Memorial Radio Station 0123456789';
       const width = (font) => { c.font = font; return c.measureText(text).width; };
       return {
         sans: [width('400 20px "DM Sans", monospace'), width('400 20px monospace')],
         display: [width('600 20px "Cormorant Garamond", monospace'), width('600 20px monospace')],
       };`,
    );
    assert.notEqual(
      widths.sans[0],
      widths.sans[1],
      "DM Sans measures like the fallback",
    );
    assert.notEqual(
      widths.display[0],
      widths.display[1],
      "Cormorant Garamond measures like the fallback",
    );
  });

  it("sets the text face on the page and the display face on display titles", async () => {
    const families = await app.eval(
      "main",
      `const display = document.querySelector('.font-display');
       return {
         body: getComputedStyle(document.body).fontFamily,
         display: display ? getComputedStyle(display).fontFamily : null,
       };`,
    );
    assert.match(families.body, /^"?DM Sans"?,/);
    assert.ok(families.display, "the main window shows a display title");
    assert.match(families.display, /^"?Cormorant Garamond"?,/);
  });

  it("asks no web font service for anything", async () => {
    const requested = await app.eval(
      "main",
      `return [...document.querySelectorAll('link[href]')].map((l) => l.href)
         .concat(performance.getEntriesByType('resource').map((e) => e.name));`,
    );
    const outside = requested.filter(
      (address) => /^https?:/.test(address) && /font/i.test(address),
    );
    assert.deepEqual(outside, []);
  });
});
