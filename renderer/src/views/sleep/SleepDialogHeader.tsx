import { Moon, X } from 'lucide-preact';

export function SleepDialogHeader({ onClose }: { onClose: () => void }) {
  return (
    <div class="flex items-center gap-3 border-b border-white/[0.06] p-5">
      <div class="flex h-8 w-8 items-center justify-center rounded-lg bg-[#d4a8531a]">
        <Moon size={16} color="#d4a853" />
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
