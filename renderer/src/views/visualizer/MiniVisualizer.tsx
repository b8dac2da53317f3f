import { useEffect, useRef } from 'preact/hooks';
import { useStores } from '../../app/context';
import { useStore } from '../../stores/useStore';
import { createMiniPainter, MINI_HEIGHT, MINI_WIDTH } from './draw';

/** The mini player's strip: the relayed spectrum, read from the store on every frame and drawn when it changed. */
export function MiniVisualizer() {
  const canvas = useRef<HTMLCanvasElement>(null);
  const { frames, mirror, presence } = useStores('mini');
  const isPlaying = useStore(mirror, (s) => s.isPlaying);
  const shown = useStore(presence, (s) => s.selfShown);

  useEffect(() => {
    const ctx = canvas.current?.getContext('2d');
    if (!ctx) return;
    const painter = createMiniPainter(ctx);
    const paint = () => painter(isPlaying, mirror.getState().frequencyData);
    if (!isPlaying) {
      paint();
      return;
    }
    if (!shown) return;
    return frames.add(paint);
  }, [isPlaying, shown, frames, mirror]);

  return (
    <canvas ref={canvas} width={MINI_WIDTH} height={MINI_HEIGHT} data-visualizer="mini" class="block h-full w-full" />
  );
}
