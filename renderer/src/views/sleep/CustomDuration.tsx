import { countWord } from '../countWord';
import { DialogLabel } from './DialogLabel';

export const CUSTOM_MIN = 1;
export const CUSTOM_MAX = 180;

const FILLED = 'rgba(196,94,26,0.6)';
const EMPTY = 'rgba(255,255,255,0.1)';

// The engine draws no filled part of a range track by itself, so the track is painted as a
// two-colour gradient that meets at the thumb's value.
function trackBackground(minutes: number): string {
  const at = (minutes / CUSTOM_MAX) * 100;
  return `linear-gradient(to right, ${FILLED} 0%, ${FILLED} ${at}%, ${EMPTY} ${at}%, ${EMPTY} 100%)`;
}

const THUMB =
  '[&::-webkit-slider-thumb]:h-4 [&::-webkit-slider-thumb]:w-4 [&::-webkit-slider-thumb]:appearance-none [&::-webkit-slider-thumb]:rounded-full [&::-webkit-slider-thumb]:bg-saffron-400 [&::-webkit-slider-thumb]:shadow-md ' +
  '[&::-moz-range-thumb]:h-4 [&::-moz-range-thumb]:w-4 [&::-moz-range-thumb]:rounded-full [&::-moz-range-thumb]:border-0 [&::-moz-range-thumb]:bg-saffron-400 [&::-moz-range-thumb]:shadow-md';

interface CustomDurationProps {
  minutes: number;
  onChange: (minutes: number) => void;
  onSet: () => void;
}

export function CustomDuration({ minutes, onChange, onSet }: CustomDurationProps) {
  return (
    <div>
      <DialogLabel>Custom</DialogLabel>
      <input
        type="range"
        aria-label="Custom duration in minutes"
        min={CUSTOM_MIN}
        max={CUSTOM_MAX}
        step={1}
        value={minutes}
        class={`h-1.5 w-full cursor-pointer appearance-none rounded-full ${THUMB}`}
        style={{ background: trackBackground(minutes) }}
        onInput={(event) => onChange(Number(event.currentTarget.value))}
      />
      <div class="mt-3 flex items-center justify-between">
        <div class="flex items-baseline gap-1.5">
          <span data-testid="sleep-custom-minutes" class="tabular-nums text-lg font-bold text-white">
            {minutes}
          </span>
          <span data-testid="sleep-custom-unit" class="text-sm text-white/40">
            {countWord(minutes, 'minute')}
          </span>
        </div>
        <button
          type="button"
          class="rounded-lg bg-saffron-500 px-5 py-2 text-sm font-semibold text-white shadow-lg shadow-saffron-500/20 transition-colors hover:bg-saffron-400"
          onClick={onSet}
        >
          Set
        </button>
      </div>
    </div>
  );
}
