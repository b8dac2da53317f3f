import { usePictureFailed } from '../common/usePictureFailed';
import { LazyImage } from './LazyImage';
import { PlayingPill } from './PlayingPill';

const PLAYING_SHADOW = '0 16px 48px rgba(196,94,26,0.2)';
const RESTING_SHADOW = '0 8px 32px rgba(0,0,0,0.2)';

interface NowPlayingArtProps {
  artUrl: string;
  title: string;
  isPlaying: boolean;
}

export function NowPlayingArt({ artUrl, title, isPlaying }: NowPlayingArtProps) {
  const [failed, onError] = usePictureFailed(artUrl);
  return (
    <div data-testid="now-playing-art" class="relative h-[260px] w-[260px] shrink-0">
      {isPlaying && <div data-testid="art-glow" class="art-glow absolute -inset-4 rounded-3xl" />}
      <div
        class="relative h-full w-full overflow-hidden rounded-2xl border border-[var(--border-accent)]"
        style={{ boxShadow: isPlaying ? PLAYING_SHADOW : RESTING_SHADOW }}
      >
        {artUrl && !failed ? (
          <LazyImage src={artUrl} alt={title} class="h-full w-full object-cover" onFailed={onError} />
        ) : (
          <div
            data-testid="station-art"
            class="station-gradient flex h-full w-full flex-col items-center justify-center gap-3"
          >
            <img src="./assets/icon.png" alt="" class="h-24 w-24 object-contain opacity-90" />
            <span class="text-xs font-medium uppercase tracking-widest text-white/50">Lumra FM</span>
          </div>
        )}
        {isPlaying && <PlayingPill />}
      </div>
    </div>
  );
}
