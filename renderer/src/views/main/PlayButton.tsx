import { LoaderCircle, Pause, Play } from 'lucide-preact';
import { useStores } from '../../app/context';
import { useStore } from '../../stores/useStore';
import { playIcon } from './playerBarRules';

const PLAYING_SHADOW = '0 0 20px rgba(196, 94, 26, 0.4), 0 4px 12px rgba(196, 94, 26, 0.3)';
const RESTING_SHADOW = '0 4px 12px rgba(196, 94, 26, 0.2)';

export function PlayButton() {
  const { player } = useStores('main');
  const isPlaying = useStore(player, (s) => s.isPlaying);
  const isLoading = useStore(player, (s) => s.isLoading);
  const icon = useStore(player, playIcon);
  return (
    <button
      type="button"
      data-testid="play"
      data-icon={icon}
      aria-label={icon === 'pause' ? 'Pause' : 'Play'}
      // Refused while a start is under way, but still focusable: a disabled button would drop
      // the keyboard's focus to the page at every press of play.
      aria-disabled={isLoading}
      class="flex h-12 w-12 shrink-0 items-center justify-center rounded-full bg-[var(--saffron)] text-white transition-all duration-300"
      style={{
        boxShadow: isPlaying ? PLAYING_SHADOW : RESTING_SHADOW,
        opacity: isLoading ? 0.7 : 1,
      }}
      onClick={() => {
        if (!player.getState().isLoading) player.getState().togglePlay();
      }}
    >
      {icon === 'loader' && <LoaderCircle size={22} class="animate-spin" />}
      {icon === 'pause' && <Pause size={22} />}
      {icon === 'play' && <Play size={22} class="ml-0.5" />}
    </button>
  );
}
