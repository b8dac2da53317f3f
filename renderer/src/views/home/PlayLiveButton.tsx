import { Pause, Play } from 'lucide-preact';

interface PlayLiveButtonProps {
  isPlaying: boolean;
  isLoading: boolean;
  onToggle(): void;
}

const PLAYING_LOOK = {
  background: 'var(--bg-card)',
  borderColor: 'var(--border-accent)',
  color: 'var(--text-primary)',
};
const RESTING_LOOK = {
  background: 'linear-gradient(135deg, var(--saffron), var(--saffron-deep)) border-box',
  // Invisible, so both states have the same size and the page does not jump on a toggle.
  borderColor: 'transparent',
  color: '#ffffff',
  boxShadow: '0 8px 24px rgba(196,94,26,0.3)',
};

// While a start is under way the button refuses clicks but keeps its look: the player bar
// already shows the busy state.
export function PlayLiveButton({ isPlaying, isLoading, onToggle }: PlayLiveButtonProps) {
  const look = isPlaying ? PLAYING_LOOK : RESTING_LOOK;
  return (
    <button
      type="button"
      data-testid="play-live"
      class="flex w-fit items-center gap-2.5 rounded-full border px-7 py-3 text-sm font-semibold uppercase tracking-wider transition-all duration-300 disabled:cursor-pointer"
      style={look}
      // Not `disabled`: that would take the keyboard's focus away from it during every start.
      aria-disabled={isLoading}
      onClick={() => {
        if (!isLoading) onToggle();
      }}
    >
      {isPlaying ? <Pause size={16} /> : <Play size={16} />}
      {isPlaying ? 'Pause Stream' : 'Play Live'}
    </button>
  );
}
