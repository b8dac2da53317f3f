import type { ButtonHTMLAttributes, ComponentChildren } from 'preact';
import type { LucideIcon } from 'lucide-preact';

export interface SidebarButtonProps {
  icon: LucideIcon;
  label: string;
  onClick(): void;
  /** Background and text colour while highlighted; absent means the resting look. */
  highlight?: { background: string; color: string } | null;
  testId?: string;
  children?: ComponentChildren;
  /** What assistive technology is told beyond the label: a tab's role and state, a toggle's. */
  aria?: ButtonHTMLAttributes<HTMLButtonElement>;
}

/** A tab or control of the sidebar: full width, icon, label, optional mark at the right. */
export function SidebarButton({ icon: Icon, label, onClick, highlight, testId, children, aria }: SidebarButtonProps) {
  return (
    <button
      type="button"
      {...aria}
      data-testid={testId}
      class="flex w-full items-center gap-3 rounded-lg px-3 py-2.5 text-sm font-medium transition-all duration-200"
      style={{
        background: highlight ? highlight.background : 'transparent',
        color: highlight ? highlight.color : 'var(--text-secondary)',
      }}
      onClick={onClick}
    >
      <Icon size={17} aria-hidden="true" />
      {/* One line: a mark at the right (the sleep pill) must not push the label onto two. */}
      <span class="whitespace-nowrap">{label}</span>
      {children}
    </button>
  );
}

export function SectionLabel({ children }: { children: ComponentChildren }) {
  return (
    <p class="mb-2 px-3 text-[10px] font-semibold uppercase tracking-widest text-[var(--text-tertiary)]">{children}</p>
  );
}

export function Divider() {
  return <div class="my-3 h-px bg-[var(--border)]" />;
}
