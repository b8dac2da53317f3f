// @vitest-environment node
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { DND_ACTIVE } from '../src/views/main/Sidebar';

// "Do Not Disturb" when on: its text in the maroon's hue, readable on the sidebar in both themes
// (WCAG AA for text, 4.5:1), judged on the colours the theme layer gives.

const CSS = readFileSync(fileURLToPath(new URL('../src/styles/index.css', import.meta.url)), 'utf8');

type Rgba = [number, number, number, number];

function declarations(selector: RegExp): Map<string, string> {
  const body = selector.exec(CSS)?.[1] ?? '';
  return new Map([...body.matchAll(/(--[\w-]+):\s*([^;]+);/g)].map((m) => [m[1], m[2].trim()]));
}

function parse(text: string): Rgba {
  const hex = /^#([0-9a-f]{6})$/i.exec(text);
  if (hex) {
    const n = parseInt(hex[1], 16);
    return [n >> 16, (n >> 8) & 255, n & 255, 1];
  }
  const rgba = /^rgba?\(([^)]+)\)$/.exec(text);
  if (!rgba) throw new Error(`not a colour: ${text}`);
  const [r, g, b, a = 1] = rgba[1].split(',').map(Number);
  return [r, g, b, a];
}

/** A palette's value of `text`, through var() references to the palette. */
function resolve(text: string, palette: Map<string, string>): Rgba {
  const ref = /^var\((--[\w-]+)\)$/.exec(text);
  if (!ref) return parse(text);
  const value = palette.get(ref[1]);
  if (value === undefined) throw new Error(`${ref[1]} is not in the palette`);
  return resolve(value, palette);
}

function over(top: Rgba, below: Rgba): Rgba {
  const a = top[3];
  return [0, 1, 2].map((i) => top[i] * a + below[i] * (1 - a)).concat(1) as Rgba;
}

function luminance([r, g, b]: Rgba): number {
  const lin = (c: number) => (c / 255 <= 0.04045 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4);
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

function contrast(a: Rgba, b: Rgba): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

function hue([r, g, b]: Rgba): number {
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  if (max === min) return 0;
  const d = max - min;
  const h = max === r ? ((g - b) / d) % 6 : max === g ? (b - r) / d + 2 : (r - g) / d + 4;
  return (h * 60 + 360) % 360;
}

const dark = declarations(/:root,\s*\.theme-dark\s*\{([^}]*)\}/);
const light = declarations(/\n\.theme-light\s*\{([^}]*)\}/);
// The sidebar's colour as it shows over the main background, as the theme layer names it.
const sidebar = {
  dark: /\n\.sidebar\s*\{[^}]*--sidebar-solid:\s*([^;]+);/.exec(CSS)?.[1].trim() ?? '',
  light: /\n\.theme-light \.sidebar\s*\{[^}]*--sidebar-solid:\s*([^;]+);/.exec(CSS)?.[1].trim() ?? '',
};

describe('"Do Not Disturb" when on', () => {
  it.each([
    ['dark', dark, sidebar.dark],
    ['light', light, sidebar.light],
  ])('reads at 4.5:1 or more in the %s theme, in the maroon hue', (_, palette, sidebarColour) => {
    const ground = over(resolve(DND_ACTIVE.background, palette), resolve(sidebarColour, palette));
    const text = resolve(DND_ACTIVE.color, palette);
    expect(text[3]).toBe(1);
    expect(contrast(text, ground)).toBeGreaterThanOrEqual(4.5);
    expect(Math.abs(hue(text) - hue(resolve('var(--maroon)', palette)))).toBeLessThan(3);
  });
});
