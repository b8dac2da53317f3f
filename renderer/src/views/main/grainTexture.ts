/**
 * The dark theme's grain is an SVG turbulence filter. Left as a CSS background, the engine
 * runs that filter again for every repaint of anything beneath it, so each pulse of a dot or
 * step of a marquee costs a full noise computation. Drawn once into a bitmap, a repaint is a
 * copy; the look stays the engine's own rendering of the same image.
 */

export const GRAIN_SVG =
  "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 256 256'>" +
  "<filter id='noise'><feTurbulence type='fractalNoise' baseFrequency='0.9' numOctaves='4' stitchTiles='stitch'/></filter>" +
  "<rect width='100%' height='100%' filter='url(#noise)' opacity='0.03'/></svg>";

/**
 * An image with a shape but no size of its own, as a background with automatic size, becomes
 * the largest square that fits the box, repeated: the tile the bitmap must match.
 */
export function grainTileSide(width: number, height: number): number {
  return Math.max(1, Math.floor(Math.min(width, height)));
}

/** The SVG at a fixed pixel size, so the engine renders it as the background would be. */
export function grainSvgAt(side: number): string {
  return GRAIN_SVG.replace("viewBox='0 0 256 256'", `viewBox='0 0 256 256' width='${side}' height='${side}'`);
}

/** Draws one tile of `side` CSS pixels at `scale` device pixels each; null when the engine cannot. */
export async function drawGrainTile(doc: Document, side: number, scale: number): Promise<Blob | null> {
  const pixels = Math.max(1, Math.round(side * scale));
  const image = new Image();
  image.src = 'data:image/svg+xml,' + encodeURIComponent(grainSvgAt(pixels));
  try {
    await image.decode();
  } catch {
    return null;
  }
  const canvas = doc.createElement('canvas');
  canvas.width = pixels;
  canvas.height = pixels;
  const context = canvas.getContext('2d');
  if (!context) return null;
  context.drawImage(image, 0, 0, pixels, pixels);
  return new Promise((resolve) => {
    try {
      canvas.toBlob((blob) => resolve(blob), 'image/png');
    } catch {
      resolve(null);
    }
  });
}
