import { Bell } from 'lucide-preact';
import type { Notice } from '../../promotions/document';
import { marqueeText } from './marqueeText';

// A stop of its own in the keyboard's order, so that a listener without a pointer can also hold
// the line still (the style sheet pauses it under the pointer and while focus is inside).
export function NoticesMarquee({ notices }: { notices: readonly Notice[] }) {
  return (
    <div
      data-testid="notices"
      role="marquee"
      aria-label="Notices"
      tabIndex={0}
      class="notices-strip flex items-center gap-2 overflow-hidden rounded-lg border border-saffron-500/20 bg-[var(--tag-bg)] px-3 py-2"
    >
      <Bell size={12} class="shrink-0 text-[var(--saffron)]" />
      <div class="marquee-container min-w-0 flex-1">
        <span class="marquee-text text-xs text-[var(--text-secondary)]">{marqueeText(notices)}</span>
      </div>
    </div>
  );
}
