import { Clock } from 'lucide-preact';
import { formatRemaining } from './remainingTime';

export function TimerActiveBox({ remainingSeconds, onCancel }: { remainingSeconds: number; onCancel: () => void }) {
  return (
    <div class="flex flex-col items-center gap-1 rounded-xl border border-[#d4a853]/20 bg-[#d4a853]/10 p-4 text-center">
      <div class="flex items-center gap-2 text-sm font-medium text-[#d4a853]">
        <Clock size={14} />
        Timer Active
      </div>
      <div data-testid="sleep-remaining" class="tabular-nums text-2xl font-bold text-[#f0d9a0]">
        {formatRemaining(remainingSeconds)}
      </div>
      <button
        type="button"
        class="mt-1 text-xs text-[#f87171] underline underline-offset-2 transition-colors hover:text-[#fca5a5]"
        onClick={onCancel}
      >
        Cancel Timer
      </button>
    </div>
  );
}
