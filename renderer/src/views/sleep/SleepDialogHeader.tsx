import { Moon, X } from 'lucide-preact';

// The dialog's gold, the same in both themes (the palette's gold is darker in the light one).
const MOON_GOLD = '#d4a853';

export function SleepDialogHeader({ onClose }: { onClose: () => void }) {
  return (
    <div class="flex items-center gap-3 border-b border-white/[0.06] p-5">
      <div class="flex h-8 w-8 items-center justify-center rounded-lg bg-gold-400/10">
        <Moon size={16} color={MOON_GOLD} />
      </div>
      <h2 class="flex-1 text-base font-semibold text-white">Sleep Timer</h2>
      <button
        type="button"
        aria-label="Close"
        class="rounded-lg p-1 text-white/30 transition-colors hover:bg-white/5 hover:text-white/60"
        onClick={onClose}
      >
        <X size={16} />
      </button>
    </div>
  );
}
