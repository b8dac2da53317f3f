import type { ComponentChildren } from 'preact';

interface ViewHeaderProps {
  title: string;
  subtitle: string;
  action: { label: string; icon: ComponentChildren; testId: string; onClick(): void };
}

export function ViewHeader({ title, subtitle, action }: ViewHeaderProps) {
  return (
    <header class="mb-5 flex shrink-0 items-center justify-between gap-4">
      <div class="min-w-0">
        <h1 class="font-display text-xl font-semibold tracking-wide text-[var(--text-heading)]">{title}</h1>
        <p class="mt-0.5 text-sm text-[var(--text-tertiary)]">{subtitle}</p>
      </div>
      <button
        type="button"
        data-testid={action.testId}
        class="flex shrink-0 items-center gap-2 rounded-lg border border-[var(--border)] bg-[var(--bg-card)] px-3 py-1.5 text-xs text-[var(--text-secondary)] transition-colors"
        onClick={action.onClick}
      >
        {action.icon}
        {action.label}
      </button>
    </header>
  );
}
