import type { HistoryItem } from '../../stores/nowPlaying';
import { usePictureFailed } from '../common/usePictureFailed';
import { ArtPlaceholder } from './ArtPlaceholder';
import { LazyImage } from './LazyImage';

export function RecentChip({ track }: { track: HistoryItem }) {
  const [failed, onError] = usePictureFailed(track.artUrl);
  return (
    <div
      data-testid="recent-chip"
      class="flex min-w-[200px] max-w-[320px] shrink-0 items-center gap-3 rounded-lg border border-[var(--border)] bg-[var(--bg-card)] px-3 py-2"
    >
      <div class="h-9 w-9 shrink-0 overflow-hidden rounded-lg bg-[var(--surface-3)] shadow">
        {track.artUrl && !failed ? (
          <LazyImage src={track.artUrl} alt={track.title} class="h-full w-full object-cover" onFailed={onError} />
        ) : (
          <ArtPlaceholder iconSize={14} />
        )}
      </div>
      <div class="min-w-0 flex-1">
        <p class="truncate text-xs font-medium text-[var(--text-primary)]">{track.title}</p>
        <p class="truncate text-[10px] text-[var(--text-tertiary)]">{track.artist}</p>
      </div>
      <span class="shrink-0 text-[9px] text-[var(--text-tertiary)]">{track.playedAt}</span>
    </div>
  );
}
