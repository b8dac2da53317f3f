interface CarouselDotsProps {
  count: number;
  shown: number;
  onPick(index: number): void;
}

export function CarouselDots({ count, shown, onPick }: CarouselDotsProps) {
  return (
    <div class="absolute bottom-1.5 right-4 flex gap-1">
      {Array.from({ length: count }, (_, i) => (
        <button
          key={i}
          type="button"
          data-testid="carousel-dot"
          data-shown={i === shown}
          aria-label={`Slide ${i + 1}`}
          class={`h-1.5 rounded-full transition-all duration-300 ${i === shown ? 'bg-white' : 'bg-white/40'}`}
          style={{ width: i === shown ? '16px' : '6px' }}
          onClick={() => onPick(i)}
        />
      ))}
    </div>
  );
}
