import { useEffect } from 'preact/hooks';
import type { RefObject } from 'preact';
import { drawGrainTile, grainTileSide } from './grainTexture';

/** How long the window's size must hold before the tile is drawn again for it. */
export const GRAIN_REDRAW_DELAY_MS = 250;

/**
 * Keeps a bitmap of the grain on the element (custom properties `--grain-image` and
 * `--grain-size`, read by the stylesheet) at the tile size of the window. Until the first
 * bitmap is ready, and where the engine cannot make one, the stylesheet's SVG stays; while a
 * resize settles, the last bitmap repeats at its own size.
 */
export function useGrainTexture(ref: RefObject<HTMLElement | null>, active: boolean): void {
  useEffect(() => {
    const element = ref.current;
    if (!active || !element) return;
    const win = element.ownerDocument.defaultView;
    if (!win || typeof URL.createObjectURL !== 'function') return;
    let url: string | null = null;
    let drawn = 0;
    let generation = 0;
    let timer: ReturnType<typeof setTimeout> | null = null;

    const draw = async () => {
      const side = grainTileSide(win.innerWidth, win.innerHeight);
      if (side === drawn) return;
      const mine = ++generation;
      const blob = await drawGrainTile(element.ownerDocument, side, win.devicePixelRatio || 1);
      if (mine !== generation || !blob) return;
      const next = URL.createObjectURL(blob);
      element.style.setProperty('--grain-image', `url("${next}")`);
      element.style.setProperty('--grain-size', `${side}px ${side}px`);
      if (url) URL.revokeObjectURL(url);
      url = next;
      drawn = side;
    };
    const onResize = () => {
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        void draw();
      }, GRAIN_REDRAW_DELAY_MS);
    };

    // Drawn after the load event: decoding the filter's image holds the load event back, and
    // the stylesheet's SVG shows the same grain until then.
    const first = () => {
      timer = setTimeout(() => {
        timer = null;
        void draw();
      }, 0);
    };
    if (element.ownerDocument.readyState === 'complete') first();
    else win.addEventListener('load', first, { once: true });
    win.addEventListener('resize', onResize);
    return () => {
      generation++;
      win.removeEventListener('load', first);
      win.removeEventListener('resize', onResize);
      if (timer !== null) clearTimeout(timer);
      element.style.removeProperty('--grain-image');
      element.style.removeProperty('--grain-size');
      if (url) URL.revokeObjectURL(url);
    };
  }, [ref, active]);
}
