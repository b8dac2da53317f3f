import { ExternalLink } from 'lucide-preact';
import type { CarouselItem } from './carouselItems';
import { LazyImage } from './LazyImage';

interface CarouselSlideProps {
  item: CarouselItem;
  shown: boolean;
  onOpen(url: string): void;
}

// Slides are stacked; a hidden one is inert so it cannot take the clicks meant for the one
// shown beneath it.
export function CarouselSlide({ item, shown, onOpen }: CarouselSlideProps) {
  return (
    <div
      data-testid="slide"
      data-shown={shown}
      inert={!shown}
      class="station-gradient absolute inset-0 transition-[opacity,transform] duration-700 ease-in-out"
      style={{ opacity: shown ? 1 : 0, transform: shown ? 'scale(1)' : 'scale(1.05)' }}
    >
      <LazyImage src={item.imageUrl} alt={item.title} class="absolute inset-0 h-full w-full object-cover" />
      <div class="slide-shade absolute inset-0" />
      <div class="absolute bottom-3 left-4 right-10">
        <p data-testid="slide-title" class="truncate text-sm font-semibold text-white">
          {item.title}
        </p>
        {item.subtitle && <p class="truncate text-xs text-white/60">{item.subtitle}</p>}
      </div>
      {item.isPromotion && item.linkUrl && (
        <button
          type="button"
          data-testid="slide-link"
          aria-label={`Open ${item.title}`}
          class="absolute bottom-3 right-3 rounded-full bg-white/10 p-1.5 transition-colors hover:bg-white/25"
          onClick={() => onOpen(item.linkUrl!)}
        >
          <ExternalLink size={12} class="text-white/70" />
        </button>
      )}
    </div>
  );
}
