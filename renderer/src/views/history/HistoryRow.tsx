import type { HistoryItem } from '../../stores/nowPlaying';
import { usePictureFailed } from '../common/usePictureFailed';
import { ArtPlaceholder } from '../home/ArtPlaceholder';

export function HistoryRow({ track, number }: { track: HistoryItem; number: number }) {
  const [failed, onError] = usePictureFailed(track.artUrl);
  return (
    <li
      data-testid="history-row"
      class="flex items-center gap-3 rounded-lg px-4 py-3 transition-colors hover:bg-[var(--bg-card-hover)]"
    >
      <span class="w-6 shrink-0 text-right tabular-nums text-xs text-[var(--text-tertiary)]">{number}</span>
      <div class="h-10 w-10 shrink-0 overflow-hidden rounded-lg bg-[var(--surface-3)] shadow">
        {track.artUrl && !failed ? (
          <img src={track.artUrl} alt={track.title} class="h-full w-full object-cover" onError={onError} />
        ) : (
          <ArtPlaceholder iconSize={16} />
        )}
      </div>
      <div class="min-w-0 flex-1">
        <p data-testid="history-title" class="truncate text-sm font-medium text-[var(--text-primary)]">
          {track.title}
        </p>
        <p data-testid="history-artist" class="truncate text-xs text-[var(--text-tertiary)]">
          {track.artist}
        </p>
      </div>
      <span data-testid="history-time" class="shrink-0 text-[11px] text-[var(--text-tertiary)]">
        {track.playedAt}
      </span>
    </li>
  );
}
