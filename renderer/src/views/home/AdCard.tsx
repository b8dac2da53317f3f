import { ExternalLink } from 'lucide-preact';
import type { Ad } from '../../promotions/document';
import { LazyImage } from './LazyImage';

export const DEFAULT_BUTTON_LABEL = 'Learn More';

export function AdCard({ ad, onOpen }: { ad: Ad; onOpen(url: string): void }) {
  return (
    <div
      data-testid="ad-card"
      class="flex items-center gap-3 rounded-xl border border-[var(--border)] bg-[var(--bg-card)] p-3"
    >
      {ad.imageUrl && (
        <div class="h-14 w-14 shrink-0 overflow-hidden rounded-lg bg-[var(--surface-3)]">
          <LazyImage src={ad.imageUrl} alt={ad.title} class="h-full w-full object-cover" />
        </div>
      )}
      <div class="min-w-0 flex-1">
        <p data-testid="ad-title" class="truncate text-sm font-medium text-[var(--text-primary)]">
          {ad.title}
        </p>
        {ad.description && <p class="line-clamp-2 text-xs text-[var(--text-tertiary)]">{ad.description}</p>}
      </div>
      {ad.linkUrl && (
        <button
          type="button"
          data-testid="ad-button"
          class="flex shrink-0 items-center gap-1 rounded-lg border border-saffron-500/20 bg-[var(--tag-bg)] px-3 py-1.5 text-xs font-medium text-[var(--saffron)]"
          onClick={() => onOpen(ad.linkUrl)}
        >
          {ad.buttonLabel || DEFAULT_BUTTON_LABEL}
          <ExternalLink size={10} />
        </button>
      )}
    </div>
  );
}
