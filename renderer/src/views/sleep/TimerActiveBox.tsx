import { Clock } from 'lucide-preact';
import { formatRemaining } from './remainingTime';

export function TimerActiveBox({ remainingSeconds, onCancel }: { remainingSeconds: number; onCancel: () => void }) {
  return (
    <div class="flex flex-col items-center gap-1 rounded-xl border border-gold-400/20 bg-gold-400/10 p-4 text-center">
      <div class="flex items-center gap-2 text-sm font-medium text-gold-400">
        <Clock size={14} />
        Timer Active
      </div>
      <div data-testid="sleep-remaining" class="tabular-nums text-2xl font-bold text-gold-300">
        {formatRemaining(remainingSeconds)}
      </div>
      <button
        type="button"
        class="mt-1 text-xs text-red-400 underline underline-offset-2 transition-colors hover:text-red-300"
        onClick={onCancel}
      >
        Cancel Timer
      </button>
    </div>
  );
}
