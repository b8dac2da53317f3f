import type { ComponentChildren } from 'preact';
import { Headphones, Signal, Users } from 'lucide-preact';
import { countWord } from '../countWord';

function Chip({ icon, children }: { icon: ComponentChildren; children: ComponentChildren }) {
  return (
    <span
      data-testid="chip"
      class="flex items-center gap-1.5 rounded-full border border-[var(--border)] bg-[var(--bg-card)] px-3 py-1.5 text-xs text-[var(--text-secondary)]"
    >
      {icon}
      {children}
    </span>
  );
}

function listenersText(listeners: number): string {
  return `${listeners} ${countWord(listeners, 'listener')}`;
}

/** A count of 0 means the server gave none, so there is nothing to show. */
export function StationChips({ listeners }: { listeners: number }) {
  return (
    <div class="flex flex-wrap gap-2.5">
      {listeners > 0 && (
        <Chip icon={<Users size={12} class="text-[var(--saffron)]" />}>{listenersText(listeners)}</Chip>
      )}
      <Chip icon={<Signal size={12} class="text-green-500" />}>24/7 Streaming</Chip>
      <Chip icon={<Headphones size={12} class="text-[var(--gold)]" />}>Buddhist Regional</Chip>
    </div>
  );
}
