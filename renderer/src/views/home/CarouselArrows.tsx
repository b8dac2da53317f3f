import { ChevronLeft, ChevronRight } from 'lucide-preact';
import type { ComponentChildren } from 'preact';

function Arrow({
  side,
  label,
  onClick,
  children,
}: {
  side: string;
  label: string;
  onClick(): void;
  children: ComponentChildren;
}) {
  return (
    <button
      type="button"
      data-testid={`carousel-${label}`}
      aria-label={label === 'next' ? 'Next slide' : 'Previous slide'}
      class={`group absolute ${side} top-1/2 flex h-7 w-7 -translate-y-1/2 items-center justify-center rounded-full bg-black/40 backdrop-blur-sm transition-colors hover:bg-black/60`}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

export function CarouselArrows({ onPrevious, onNext }: { onPrevious(): void; onNext(): void }) {
  const chevron = 'text-white/70 transition-colors group-hover:text-white';
  return (
    <>
      <Arrow side="left-2" label="previous" onClick={onPrevious}>
        <ChevronLeft size={16} class={chevron} />
      </Arrow>
      <Arrow side="right-2" label="next" onClick={onNext}>
        <ChevronRight size={16} class={chevron} />
      </Arrow>
    </>
  );
}
