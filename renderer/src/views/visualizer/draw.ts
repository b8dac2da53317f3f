// The visualizers' drawings: pure functions of (2D context, drawing size, spectrum, style),
// with nothing allocated per frame but the canvas's own paths (the colour texts and the bars'
// gradients are made once per spectrum length).

export type Context2D = CanvasRenderingContext2D;

// The lines drawn instead of bars are the accent at an opacity of their own; a canvas cannot
// take a custom property, and the accent is the same in both palettes.
const ACCENT_RGB = '196, 94, 26';
export const accentAt = (alpha: number): string => `rgba(${ACCENT_RGB}, ${alpha})`;
export const IDLE_LINE_COLOUR = accentAt(0.15);
export const MINI_IDLE_LINE_COLOUR = accentAt(0.25);
export const CURVE_COLOUR = 'rgba(212, 168, 83, 0.8)';
export const MINI_WIDTH = 148;
export const MINI_HEIGHT = 26;

const TAU = Math.PI * 2;

/** A bar's corner radius: the look's own, but never more than half the bar, or the top curls. */
export function cornerRadius(look: number, barWidth: number): number {
  return Math.min(look, barWidth / 2);
}

function colourTable(make: (i: number, n: number) => string): (n: number) => string[] {
  const tables = new Map<number, string[]>();
  return (n) => {
    let table = tables.get(n);
    if (!table) {
      table = Array.from({ length: n }, (_, i) => make(i, n));
      tables.set(n, table);
    }
    return table;
  };
}

// Hues stay plain decimal numbers, never rounded.
const barTops = colourTable((i, n) => `hsl(${(i / n) * 60}, 100%, 60%)`);
const barBottoms = colourTable((i, n) => `hsl(${((i / n) * 60 + 30) % 360}, 100%, 45%)`);
const circleColours = colourTable((j, d) => `hsl(${(j / d) * 360}, 100%, 50%)`);
const miniTops = colourTable((i, n) => `hsla(${(i / n) * 55}, 100%, 65%, 0.9)`);
const miniBottoms = colourTable((i, n) => `hsla(${(i / n) * 55 + 25}, 100%, 40%, 0.5)`);

// A bar's gradient runs from its top to the foot of the canvas. Made anew for each bar of each
// frame (128 a frame for each strip, up to 60 frames a second), gradients are native objects
// that only a collection of the script heap lets go, and the web process held more of them
// hour by hour. So each canvas keeps one gradient per bar, from 0 to 1 down the y axis, made
// the first time, and a bar is filled with that axis stretched onto its own top and foot: a
// canvas reads a fill style in the coordinates in force when the path is filled, and the path
// in those it was drawn in.
function gradientTable(tops: (n: number) => string[], bottoms: (n: number) => string[]) {
  const byCanvas = new WeakMap<Context2D, Map<number, CanvasGradient[]>>();
  return (ctx: Context2D, n: number): CanvasGradient[] => {
    let tables = byCanvas.get(ctx);
    if (!tables) byCanvas.set(ctx, (tables = new Map()));
    let table = tables.get(n);
    if (!table) {
      const top = tops(n);
      const bottom = bottoms(n);
      table = Array.from({ length: n }, (_, i) => {
        const gradient = ctx.createLinearGradient(0, 0, 0, 1);
        gradient.addColorStop(0, top[i]);
        gradient.addColorStop(1, bottom[i]);
        return gradient;
      });
      tables.set(n, table);
    }
    return table;
  };
}

const barGradients = gradientTable(barTops, barBottoms);
const miniGradients = gradientTable(miniTops, miniBottoms);

/** Fills the path drawn so far with `gradient` stretched from `top` down to `foot`. */
function fillDown(ctx: Context2D, gradient: CanvasGradient, top: number, foot: number): void {
  // From a point to itself a gradient paints nothing, and the stretch would flatten everything.
  if (foot <= top) return;
  ctx.save();
  ctx.transform(1, 0, 0, foot - top, 0, top);
  ctx.fillStyle = gradient;
  ctx.fill();
  ctx.restore();
}

function horizontalLine(ctx: Context2D, width: number, height: number, colour: string, lineWidth: number): void {
  ctx.beginPath();
  ctx.moveTo(0, height / 2);
  ctx.lineTo(width, height / 2);
  ctx.strokeStyle = colour;
  ctx.lineWidth = lineWidth;
  ctx.stroke();
}

/** Opacity of the waiting line at a moment (milliseconds since 1970): 0.4 to 0.7. */
export function waitingAlpha(epochMillis: number): number {
  return 0.4 + 0.3 * (Math.sin(epochMillis / 500) * 0.5 + 0.5);
}

export function drawBars(ctx: Context2D, width: number, height: number, spectrum: ArrayLike<number>): void {
  const n = spectrum.length;
  const slot = width / n;
  const bar = Math.max(0.5, slot - 1);
  const r = cornerRadius(2, bar);
  const gradients = barGradients(ctx, n);
  let x = 0;
  for (let i = 0; i < n; i++) {
    const top = height - (spectrum[i] / 255) * height;
    ctx.beginPath();
    ctx.moveTo(x + r, top + r);
    ctx.lineTo(x + bar - r, top + r);
    ctx.arcTo(x + bar, top, x + bar, top + r, r);
    ctx.lineTo(x + bar, height);
    ctx.lineTo(x, height);
    ctx.lineTo(x, top + r);
    ctx.arcTo(x, top, x + r, top, r);
    fillDown(ctx, gradients[i], top, height);
    x += slot;
  }
}

export function drawCurve(ctx: Context2D, width: number, height: number, spectrum: ArrayLike<number>): void {
  const n = spectrum.length;
  const points = Math.min(n, 64);
  const step = points > 0 ? Math.trunc(n / points) : 0;
  ctx.strokeStyle = CURVE_COLOUR;
  ctx.lineWidth = 3;
  ctx.lineCap = 'round';
  ctx.lineJoin = 'round';
  ctx.beginPath();
  ctx.moveTo(0, height);
  for (let j = 0; j < points; j++) {
    ctx.lineTo((j / points) * width, height - (spectrum[j * step] / 255) * height);
  }
  ctx.lineTo(width, height);
  ctx.stroke();
}

export function drawCircles(ctx: Context2D, width: number, height: number, spectrum: ArrayLike<number>): void {
  const n = spectrum.length;
  const dots = Math.min(n, 32);
  if (dots === 0) return;
  const step = Math.trunc(n / dots);
  const cx = width / 2;
  const cy = height / 2;
  const radius = 0.6 * Math.min(width / 2, height / 2);
  const colours = circleColours(dots);
  for (let j = 0; j < dots; j++) {
    const angle = (j / dots) * TAU;
    const v = spectrum[j * step] / 255;
    ctx.fillStyle = colours[j];
    ctx.beginPath();
    // y grows downwards on screen, so a growing angle turns clockwise.
    ctx.arc(cx + Math.cos(angle) * radius * v, cy + Math.sin(angle) * radius * v, 3 + 4 * v, 0, TAU);
    ctx.fill();
  }
}

/** One frame of the main visualizer. */
export function drawMainVisualizer(
  ctx: Context2D,
  width: number,
  height: number,
  isPlaying: boolean,
  spectrum: ArrayLike<number> | null,
  style: string,
  epochMillis: number,
): void {
  ctx.clearRect(0, 0, width, height);
  if (!isPlaying) {
    horizontalLine(ctx, width, height, IDLE_LINE_COLOUR, 1);
    return;
  }
  if (spectrum === null) {
    horizontalLine(ctx, width, height, accentAt(waitingAlpha(epochMillis)), 2);
    return;
  }
  if (style === 'smooth') drawCurve(ctx, width, height, spectrum);
  else if (style === 'circles') drawCircles(ctx, width, height, spectrum);
  else drawBars(ctx, width, height, spectrum);
}

function silent(spectrum: ArrayLike<number>): boolean {
  for (let i = 0; i < spectrum.length; i++) if (spectrum[i] !== 0) return false;
  return true;
}

/** One frame of the mini player's strip (always bars, fixed 148 by 26). */
export function drawMiniVisualizer(ctx: Context2D, isPlaying: boolean, spectrum: ArrayLike<number> | null): void {
  const width = MINI_WIDTH;
  const height = MINI_HEIGHT;
  ctx.clearRect(0, 0, width, height);
  if (!isPlaying || spectrum === null || silent(spectrum)) {
    horizontalLine(ctx, width, height, MINI_IDLE_LINE_COLOUR, 1);
    return;
  }
  const n = spectrum.length;
  const slot = width / n;
  const bar = Math.max(0.5, slot - 1);
  const r = cornerRadius(1, bar);
  const gradients = miniGradients(ctx, n);
  for (let i = 0; i < n; i++) {
    const h = Math.max(1, (spectrum[i] / 255) * height);
    const top = height - h;
    const x = i * slot;
    ctx.beginPath();
    ctx.moveTo(x + r, top);
    ctx.lineTo(x + bar - r, top);
    ctx.arcTo(x + bar, top, x + bar, top + r, r);
    ctx.lineTo(x + bar, height);
    ctx.lineTo(x, height);
    ctx.lineTo(x, top + r);
    ctx.arcTo(x, top, x + r, top, r);
    ctx.closePath();
    fillDown(ctx, gradients[i], top, height);
  }
}

/**
 * The mini strip's painter for one canvas. The relayed spectrum arrives at the main window's
 * pace, not at the strip's frames, so some frames bring nothing new: those leave the canvas as
 * it is, since drawing the same picture again still repaints the window. The last picture's
 * spectrum is kept as a copy (the store's buffer is filled in place).
 */
export function createMiniPainter(ctx: Context2D): (isPlaying: boolean, spectrum: ArrayLike<number> | null) => void {
  let painted = false;
  let playing = false;
  let hasSpectrum = false;
  let last = new Uint8Array(0);
  const unchanged = (isPlaying: boolean, spectrum: ArrayLike<number> | null) => {
    if (!painted || isPlaying !== playing || (spectrum !== null) !== hasSpectrum) return false;
    if (spectrum === null) return true;
    if (spectrum.length !== last.length) return false;
    for (let i = 0; i < last.length; i++) if (last[i] !== spectrum[i]) return false;
    return true;
  };
  return (isPlaying, spectrum) => {
    if (unchanged(isPlaying, spectrum)) return;
    drawMiniVisualizer(ctx, isPlaying, spectrum);
    painted = true;
    playing = isPlaying;
    hasSpectrum = spectrum !== null;
    if (spectrum !== null) {
      if (last.length !== spectrum.length) last = new Uint8Array(spectrum.length);
      last.set(spectrum);
    }
  };
}

/** Paints `source`'s image into `ctx` mirrored left to right. */
export function drawMirrored(ctx: Context2D, source: CanvasImageSource, width: number, height: number): void {
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, width, height);
  ctx.setTransform(-1, 0, 0, 1, width, 0);
  ctx.drawImage(source, 0, 0);
  ctx.setTransform(1, 0, 0, 1, 0, 0);
}
