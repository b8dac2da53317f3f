import type { ComponentChildren } from 'preact';

export function SectionHeading({ class: className = '', children }: { class?: string; children: ComponentChildren }) {
  return (
    <h3
      class={`text-xs font-semibold uppercase tracking-widest ${className}`}
      style={{ color: 'var(--text-tertiary)' }}
    >
      {children}
    </h3>
  );
}
