import { DialogLabel } from './DialogLabel';

export const QUICK_CHOICES: ReadonlyArray<{ label: string; minutes: number }> = [
  { label: '5 min', minutes: 5 },
  { label: '15 min', minutes: 15 },
  { label: '30 min', minutes: 30 },
  { label: '45 min', minutes: 45 },
  { label: '1 hour', minutes: 60 },
  { label: '2 hours', minutes: 120 },
];

export function QuickSetGrid({ onChoose }: { onChoose: (minutes: number) => void }) {
  return (
    <div>
      <DialogLabel>Quick Set</DialogLabel>
      <div class="grid grid-cols-3 gap-2">
        {QUICK_CHOICES.map(({ label, minutes }) => (
          <button
            key={minutes}
            type="button"
            class="rounded-lg border border-white/[0.06] bg-white/[0.04] px-3 py-2.5 text-sm font-medium text-white/60 transition-colors hover:border-saffron-500/20 hover:bg-saffron-500/15 hover:text-saffron-400"
            onClick={() => onChoose(minutes)}
          >
            {label}
          </button>
        ))}
      </div>
    </div>
  );
}
