import { Disc } from 'lucide-preact';

export const ACCENT_GRADIENT = 'linear-gradient(135deg, var(--saffron-deep), var(--maroon))';

/** Stands in for a missing cover: the accent gradient with a faint disc. */
export function ArtPlaceholder({ iconSize }: { iconSize: number }) {
  return (
    <div
      data-testid="art-placeholder"
      class="flex h-full w-full items-center justify-center"
      style={{ background: ACCENT_GRADIENT }}
    >
      <Disc size={iconSize} class="text-white/30" />
    </div>
  );
}
