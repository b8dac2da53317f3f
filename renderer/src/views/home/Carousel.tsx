import { useEffect, useState } from 'preact/hooks';
import { useStores } from '../../app/context';
import { testTimings } from '../../app/testTimings';
import { useStore } from '../../stores/useStore';
import { CarouselArrows } from './CarouselArrows';
import { CarouselDots } from './CarouselDots';
import type { CarouselItem } from './carouselItems';
import { nextPosition, previousPosition, wrapPosition } from './carouselPosition';
import { CarouselSlide } from './CarouselSlide';

export const ADVANCE_MS = 5000;

export function Carousel({ items }: { items: readonly CarouselItem[] }) {
  const { bridge, presence } = useStores();
  const selfShown = useStore(presence, (s) => s.selfShown);
  const [position, setPosition] = useState(0);
  const count = items.length;
  // The items are rebuilt at every draw and may have become fewer than the stored position.
  const shown = wrapPosition(position, count);

  // Restarted only when the count changes (arrows and dots leave it alone); it stands still
  // while the window cannot be seen, as nothing would show its work.
  useEffect(() => {
    if (count < 2 || !selfShown) return;
    const timer = setInterval(
      () => setPosition((p) => nextPosition(wrapPosition(p, count), count)),
      import.meta.env.VITE_LUMRA_TEST_HOOKS === '1' ? (testTimings.carouselAdvanceMs ?? ADVANCE_MS) : ADVANCE_MS,
    );
    return () => clearInterval(timer);
  }, [count, selfShown]);

  if (count === 0) return null;
  const open = (url: string) => void bridge.openExternal(url);
  return (
    <div data-testid="carousel" class="relative h-[180px] w-full overflow-hidden rounded-xl">
      {items.map((item, i) => (
        <CarouselSlide key={i} item={item} shown={i === shown} onOpen={open} />
      ))}
      {count > 1 && (
        <>
          <CarouselArrows
            onPrevious={() => setPosition(previousPosition(shown, count))}
            onNext={() => setPosition(nextPosition(shown, count))}
          />
          <CarouselDots count={count} shown={shown} onPick={setPosition} />
        </>
      )}
    </div>
  );
}
