import type { ComponentChildren } from 'preact';

export function SectionHeading({ class: className = '', children }: { class?: string; children: ComponentChildren }) {
  return (
    <h3 class={`text-xs font-semibold uppercase tracking-widest text-[var(--text-tertiary)] ${className}`}>
      {children}
    </h3>
  );
}
