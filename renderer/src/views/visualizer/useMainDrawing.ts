import { useEffect } from 'preact/hooks';
import type { RefObject } from 'preact';
import { useStores } from '../../app/context';
import { useStore } from '../../stores/useStore';
import { drawMainVisualizer, drawMirrored } from './draw';

/**
 * Draws the main visualizer into `canvas` (and its mirror image into `mirror`, if given) from
 * the page's frame loop. Stopped, the idle line is drawn once and nothing runs; playing, it
 * draws every frame while the window can be seen and waits, drawing nothing, while it cannot.
 */
export function useMainDrawing(
  canvas: RefObject<HTMLCanvasElement | null>,
  width: number,
  height: number,
  isPlaying: boolean,
  mirror?: RefObject<HTMLCanvasElement | null>,
): void {
  const { frames, spectrum, ui, presence } = useStores('main');
  const style = useStore(ui, (s) => s.visualizerStyle);
  const shown = useStore(presence, (s) => s.selfShown);

  useEffect(() => {
    const source = canvas.current;
    const ctx = source?.getContext('2d');
    if (!source || !ctx) return;
    const mirrorCtx = mirror?.current?.getContext('2d') ?? null;
    const paint = (frame: number) => {
      drawMainVisualizer(ctx, width, height, isPlaying, isPlaying ? spectrum.read(frame) : null, style, Date.now());
      if (mirrorCtx) drawMirrored(mirrorCtx, source, width, height);
    };
    if (!isPlaying) {
      paint(-1);
      return;
    }
    if (!shown) return;
    return frames.add((_now, frame) => paint(frame));
  }, [isPlaying, style, shown, width, height, canvas, mirror, frames, spectrum]);
}
