import { MainVisualizer } from '../visualizer/MainVisualizer';

// The canvas keeps its natural width; the card cuts off what the column cannot hold.
export function VisualizerCard({ isPlaying }: { isPlaying: boolean }) {
  return (
    <div
      data-testid="visualizer-card"
      class="w-full overflow-hidden rounded-lg"
      style={{ background: 'var(--bg-card)', border: '1px solid var(--border)' }}
    >
      <MainVisualizer width={1000} height={100} isPlaying={isPlaying} />
    </div>
  );
}
