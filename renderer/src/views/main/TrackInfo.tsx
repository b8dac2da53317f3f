import { Users } from 'lucide-preact';
import { useStores } from '../../app/context';
import { PulseDot } from '../common/PulseDot';
import { useStore } from '../../stores/useStore';
import { StreamNoticeLine } from '../common/StreamNoticeLine';
import { useStreamNotice } from '../common/useStreamNotice';
import { ArtTile } from './ArtTile';
import { artistText, liveAnnouncement, titleText } from './playerBarRules';

export function TrackInfo() {
  const { player } = useStores('main');
  const record = useStore(player, (s) => s.nowPlaying);
  const isPlaying = useStore(player, (s) => s.isPlaying);
  const announcement = useStore(player, (s) => liveAnnouncement(s.nowPlaying));
  const { notice, line } = useStreamNotice(player, true);
  return (
    <div class="flex w-[280px] min-w-0 items-center gap-3">
      <p data-testid="live-announcer" class="sr-only" aria-live="polite" aria-atomic="true">
        {announcement}
      </p>
      <ArtTile artUrl={record?.artUrl ?? ''} isPlaying={isPlaying} />
      <div class="min-w-0 flex-1">
        <p data-testid="track-title" class="truncate text-sm font-medium text-[var(--text-primary)]">
          {titleText(record)}
        </p>
        <p data-testid="track-artist" class="mt-0.5 truncate text-xs text-[var(--text-secondary)]">
          {artistText(record)}
        </p>
        {/* Why there is no sound takes the place of the live row: the title stays in view. */}
        {notice && (
          <StreamNoticeLine
            notice={notice}
            line={line}
            testId="bar-notice"
            class="mt-1 text-[10px] leading-tight [&>span]:line-clamp-2"
            iconSize={10}
          />
        )}
        {record && !notice && (
          <div data-testid="live-row" class="mt-1 flex items-center gap-1.5">
            <PulseDot class="h-1.5 w-1.5 rounded-full bg-red-500" />
            <span class="text-[10px] font-medium uppercase tracking-wider text-red-400/80">Live</span>
            {record.listeners > 0 && (
              <>
                <span class="mx-0.5 text-[var(--border-accent)]">·</span>
                <Users size={10} color="var(--text-tertiary)" />
                <span data-testid="listeners" class="text-[10px] text-[var(--text-tertiary)]">
                  {record.listeners}
                </span>
              </>
            )}
          </div>
        )}
      </div>
    </div>
  );
}
