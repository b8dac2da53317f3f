import { Volume1, Volume2, VolumeX } from 'lucide-preact';
import { useStores } from '../../app/context';
import { useStore } from '../../stores/useStore';
import { percentText, shownVolume, speakerIcon } from './playerBarRules';

const SPEAKERS = { muted: VolumeX, low: Volume1, high: Volume2 } as const;

export function VolumeControl() {
  const { player } = useStores('main');
  const shown = useStore(player, (s) => shownVolume(s.volume, s.isMuted));
  const speaker = useStore(player, (s) => speakerIcon(s.volume, s.isMuted));
  const Speaker = SPEAKERS[speaker];
  const fill = `${shown * 100}%`;
  return (
    <div class="flex w-[180px] shrink-0 items-center justify-end gap-2">
      <button
        type="button"
        data-testid="mute"
        data-icon={speaker}
        aria-label="Mute"
        aria-pressed={speaker === 'muted'}
        class="p-1.5 text-[var(--text-secondary)]"
        onClick={() => player.getState().toggleMute()}
      >
        <Speaker size={16} />
      </button>
      <input
        type="range"
        data-testid="volume"
        aria-label="Volume"
        aria-valuetext={percentText(shown)}
        class="volume-slider w-24"
        min={0}
        max={1}
        step={0.01}
        value={shown}
        // The fill follows the volume.
        style={{
          background: `linear-gradient(to right, var(--saffron) 0%, var(--saffron) ${fill}, var(--border-accent) ${fill}, var(--border-accent) 100%)`,
        }}
        onInput={(event) => player.getState().setVolume(event.currentTarget.valueAsNumber)}
      />
      <span data-testid="volume-percent" class="w-8 text-right text-[10px] tabular-nums text-[var(--text-tertiary)]">
        {percentText(shown)}
      </span>
    </div>
  );
}
