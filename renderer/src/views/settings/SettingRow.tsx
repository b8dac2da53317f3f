import type { ComponentChildren } from 'preact';

interface SettingRowProps {
  icon: ComponentChildren;
  tileColor: string;
  title: string;
  description: string;
  children: ComponentChildren;
}

export function SettingRow({ icon, tileColor, title, description, children }: SettingRowProps) {
  return (
    <div class="flex items-center gap-3 rounded-xl border border-[var(--border)] bg-[var(--bg-card)] p-4">
      <div class="flex h-9 w-9 shrink-0 items-center justify-center rounded-lg" style={{ background: tileColor }}>
        {icon}
      </div>
      <div class="min-w-0 flex-1">
        <div class="text-sm font-medium text-[var(--text-primary)]">{title}</div>
        <div class="text-xs text-[var(--text-tertiary)]">{description}</div>
      </div>
      {children}
    </div>
  );
}
