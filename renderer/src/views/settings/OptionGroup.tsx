import type { ComponentType } from 'preact';
import { OptionCard } from './OptionCard';
import type { Option } from './options';

interface OptionGroupProps {
  title: string;
  description: string;
  Icon: ComponentType<{ size?: number; color?: string }>;
  options: readonly Option[];
  value: string;
  activeLabel: string;
  onChoose: (value: string) => void;
}

export function OptionGroup({ title, description, Icon, options, value, activeLabel, onChoose }: OptionGroupProps) {
  return (
    <div
      role="group"
      aria-label={title}
      class="flex flex-col gap-3 rounded-xl border border-saffron-500/20 bg-[var(--bg-card)] p-4"
    >
      <div class="flex items-center gap-2">
        <Icon size={14} color="var(--saffron)" />
        <span class="text-sm font-semibold text-[var(--text-primary)]">{title}</span>
      </div>
      <p class="text-xs text-[var(--text-tertiary)]">{description}</p>
      <div class="flex flex-col gap-2">
        {options.map((option) => (
          <OptionCard
            key={option.value}
            option={option}
            active={option.value === value}
            onChoose={() => onChoose(option.value)}
          />
        ))}
      </div>
      <div class="flex items-center gap-2">
        <span class="text-[10px] uppercase text-[var(--text-tertiary)]">Active:</span>
        <span
          data-testid="active-pill"
          class="rounded-full bg-saffron-500/15 px-2 py-0.5 text-[10px] font-semibold text-[var(--saffron)]"
        >
          {activeLabel}
        </span>
      </div>
    </div>
  );
}
