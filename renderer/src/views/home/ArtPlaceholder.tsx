import { Disc } from 'lucide-preact';

/** Stands in for a missing cover: the accent gradient with a faint disc. */
export function ArtPlaceholder({ iconSize }: { iconSize: number }) {
  return (
    <div data-testid="art-placeholder" class="station-gradient flex h-full w-full items-center justify-center">
      <Disc size={iconSize} class="text-white/30" />
    </div>
  );
}
