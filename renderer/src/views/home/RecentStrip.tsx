import type { HistoryItem } from '../../stores/nowPlaying';
import { RecentChip } from './RecentChip';
import { SectionHeading } from './SectionHeading';

export const RECENT_CHIPS = 8;

export function RecentStrip({ history }: { history: readonly HistoryItem[] }) {
  return (
    <section data-testid="recent" class="border-t border-[var(--border)] pt-1">
      <SectionHeading class="mb-3">Recently Played</SectionHeading>
      <div data-testid="recent-row" class="scrollbar-hide flex gap-3 overflow-x-auto">
        {history.slice(0, RECENT_CHIPS).map((track, i) => (
          <RecentChip key={i} track={track} />
        ))}
      </div>
    </section>
  );
}
