import type { ComponentChildren } from 'preact';

export function Section({ title, children }: { title: string; children: ComponentChildren }) {
  return (
    <section>
      <h2 class="mb-3 text-xs font-semibold uppercase tracking-widest text-[var(--text-tertiary)]">{title}</h2>
      {children}
    </section>
  );
}
