import { Radio } from 'lucide-preact';
import { usePictureFailed } from '../common/usePictureFailed';

const RADIO_INK = 'rgba(255,255,255,0.6)';

/** Cover art, or the station's gradient with a radio set where there is none. */
export function ArtTile({ artUrl, isPlaying }: { artUrl: string; isPlaying: boolean }) {
  const [failed, onError] = usePictureFailed(artUrl);
  return (
    <div
      data-testid="art-tile"
      class="relative h-12 w-12 shrink-0 overflow-hidden rounded-lg bg-[var(--surface-3)] shadow-lg"
    >
      {artUrl && !failed ? (
        <img data-testid="art" src={artUrl} alt="" class="h-full w-full object-cover" onError={onError} />
      ) : (
        <div data-testid="art-placeholder" class="station-gradient flex h-full w-full items-center justify-center">
          <Radio size={20} color={RADIO_INK} />
        </div>
      )}
      {isPlaying && (
        <div data-testid="playing-bars" class="playing-bars absolute bottom-0.5 right-0.5 h-[10px]">
          <span class="w-[2px]" />
          <span class="w-[2px]" />
          <span class="w-[2px]" />
        </div>
      )}
    </div>
  );
}
