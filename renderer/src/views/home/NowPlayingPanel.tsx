import { Clock, Music } from 'lucide-preact';
import { STATION_NATIVE_NAME, STATION_TAGLINE } from '../../config/builtins';
import { useStores } from '../../app/context';
import { useStore } from '../../stores/useStore';
import { StreamNoticeLine } from '../common/StreamNoticeLine';
import { useStreamNotice } from '../common/useStreamNotice';
import { LiveMarker } from './LiveMarker';
import { NowPlayingArt } from './NowPlayingArt';
import { PlayLiveButton } from './PlayLiveButton';
import { StationChips } from './StationChips';
import { VisualizerCard } from './VisualizerCard';

/** Shown after several failed polls in a row, until a good answer. */
export const STALE_LINE = 'Song information may be out of date.';

export function NowPlayingPanel() {
  const { player } = useStores('main');
  const isPlaying = useStore(player, (s) => s.isPlaying);
  const isLoading = useStore(player, (s) => s.isLoading);
  const nowPlaying = useStore(player, (s) => s.nowPlaying);
  const stale = useStore(player, (s) => s.nowPlayingStale);
  const { notice, line } = useStreamNotice(player);
  const title = nowPlaying?.title || STATION_NATIVE_NAME;
  const artist = nowPlaying?.artist || STATION_TAGLINE;
  const album = nowPlaying?.album ?? '';

  return (
    <div data-testid="now-playing" class="flex items-start gap-8">
      <NowPlayingArt artUrl={nowPlaying?.artUrl ?? ''} title={nowPlaying?.title ?? ''} isPlaying={isPlaying} />
      <div class="flex min-w-0 flex-1 flex-col gap-4 pt-2">
        <LiveMarker />
        <div>
          <h2
            data-testid="np-title"
            class="font-display text-2xl font-semibold tracking-wide text-[var(--text-heading)]"
          >
            {title}
          </h2>
          <p data-testid="np-artist" class="mt-1 text-base font-light text-[var(--text-secondary)]">
            {artist}
          </p>
          {stale && (
            <p data-testid="np-stale" class="mt-2 flex items-center gap-1.5 text-xs text-[var(--text-tertiary)]">
              <Clock size={12} aria-hidden="true" />
              <span>{STALE_LINE}</span>
            </p>
          )}
        </div>
        {album && (
          <div data-testid="np-album" class="flex items-center gap-1.5 text-[var(--text-tertiary)]">
            <Music size={12} />
            <span class="text-sm">{album}</span>
          </div>
        )}
        <VisualizerCard isPlaying={isPlaying} />
        <StationChips listeners={nowPlaying?.listeners ?? 0} />
        {notice && <StreamNoticeLine notice={notice} line={line} testId="np-notice" class="text-sm" iconSize={14} />}
        <PlayLiveButton isPlaying={isPlaying} isLoading={isLoading} onToggle={() => player.getState().togglePlay()} />
      </div>
    </div>
  );
}
