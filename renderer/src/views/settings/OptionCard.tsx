import type { Option } from './options';

// The chosen card's accent tints: the same in both themes.
const ACTIVE = { background: 'rgba(196,94,26,0.10)', border: 'rgba(196,94,26,0.45)', tile: 'rgba(196,94,26,0.18)' };

export function OptionCard({ option, active, onChoose }: { option: Option; active: boolean; onChoose: () => void }) {
  const { Icon } = option;
  return (
    <button
      type="button"
      aria-pressed={active}
      class="flex w-full items-center gap-3 rounded-xl border-[1.5px] p-4 text-left transition-all duration-200"
      style={{
        background: active ? ACTIVE.background : 'var(--bg-card)',
        borderColor: active ? ACTIVE.border : 'var(--border)',
      }}
      onClick={onChoose}
    >
      <div
        class="flex h-9 w-9 shrink-0 items-center justify-center rounded-lg"
        style={{ background: active ? ACTIVE.tile : 'var(--surface-3)' }}
      >
        <Icon size={16} color={active ? 'var(--saffron)' : 'var(--text-tertiary)'} />
      </div>
      <div class="min-w-0 flex-1">
        <div class="text-sm font-semibold" style={{ color: active ? 'var(--saffron)' : 'var(--text-primary)' }}>
          {option.label}
        </div>
        <div class="text-xs leading-relaxed text-[var(--text-tertiary)]">{option.description}</div>
      </div>
      <span
        data-testid="option-dot"
        class="h-2 w-2 shrink-0 rounded-full"
        style={{ background: active ? 'var(--saffron)' : 'var(--border-accent)' }}
      />
    </button>
  );
}
