import { MainVisualizer } from '../visualizer/MainVisualizer';

// The canvas keeps its natural width; the card cuts off what the column cannot hold.
export function VisualizerCard({ isPlaying }: { isPlaying: boolean }) {
  return (
    <div
      data-testid="visualizer-card"
      class="w-full overflow-hidden rounded-lg border border-[var(--border)] bg-[var(--bg-card)]"
    >
      <MainVisualizer width={1000} height={100} isPlaying={isPlaying} />
    </div>
  );
}
