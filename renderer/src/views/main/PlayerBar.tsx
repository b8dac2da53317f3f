import { useRef } from 'preact/hooks';
import { useStores } from '../../app/context';
import { useStore } from '../../stores/useStore';
import { useMainDrawing } from '../visualizer/useMainDrawing';
import { PlayButton } from './PlayButton';
import { TrackInfo } from './TrackInfo';
import { VolumeControl } from './VolumeControl';

const BAR_CANVAS = { width: 180, height: 36 };
// 180 px where there is room; in a narrower window the strips give way first (their drawing
// scaled down with them) and the track text, the play button and the volume keep their places.
const CANVAS_CLASS = 'main-canvas h-[36px] min-w-0 flex-[0_1_180px] max-[639px]:hidden';

/** Two player-bar visualizers around the play button; the right one is the left's mirror image. */
function CentreBlock() {
  const { player } = useStores('main');
  const isPlaying = useStore(player, (s) => s.isPlaying);
  const left = useRef<HTMLCanvasElement>(null);
  const right = useRef<HTMLCanvasElement>(null);
  useMainDrawing(left, BAR_CANVAS.width, BAR_CANVAS.height, isPlaying, right);
  return (
    <div class="flex min-w-0 flex-1 items-center justify-center gap-4">
      <canvas ref={left} data-visualizer="bar-left" {...BAR_CANVAS} class={CANVAS_CLASS} />
      <PlayButton />
      <canvas ref={right} data-visualizer="bar-right" {...BAR_CANVAS} class={CANVAS_CLASS} />
    </div>
  );
}

export function PlayerBar() {
  return (
    <footer
      data-testid="player-bar"
      class="relative z-10 flex h-[72px] shrink-0 items-center border-t border-[var(--border)] bg-[var(--bg-player)] px-4 backdrop-blur-md"
    >
      <TrackInfo />
      <CentreBlock />
      <VolumeControl />
    </footer>
  );
}
