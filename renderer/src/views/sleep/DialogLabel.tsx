import type { ComponentChildren } from 'preact';

export function DialogLabel({ children }: { children: ComponentChildren }) {
  return <div class="mb-2.5 text-xs font-semibold uppercase tracking-wider text-white/30">{children}</div>;
}
