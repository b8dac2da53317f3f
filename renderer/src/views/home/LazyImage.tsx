import type { CSSProperties } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';

/** How far outside the window a picture starts loading, so it is there when scrolled to. */
export const LAZY_MARGIN = '100px';

interface LazyImageProps {
  src: string;
  alt: string;
  class?: string;
  style?: CSSProperties;
}

/**
 * A picture that asks for its source only once some of it could be seen (the window widened
 * by the margin; what a scrolling ancestor clips away does not count), then fades in. A later
 * source keeps showing the earlier picture until it too is about to be seen, without a fade.
 */
export function LazyImage({ src, alt, class: className, style }: LazyImageProps) {
  const ref = useRef<HTMLImageElement>(null);
  const [given, setGiven] = useState<string | undefined>(undefined);
  const [shown, setShown] = useState(false);

  useEffect(() => {
    const element = ref.current;
    if (!element) return;
    if (typeof IntersectionObserver === 'undefined') {
      setGiven(src);
      return;
    }
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) {
          observer.disconnect();
          setGiven(src);
        }
      },
      { rootMargin: LAZY_MARGIN },
    );
    observer.observe(element);
    return () => observer.disconnect();
  }, [src]);

  const reveal = () => setShown(true);
  return (
    <img
      ref={ref}
      src={given}
      alt={alt}
      class={className}
      style={{ ...style, opacity: shown ? 1 : 0, transition: 'opacity 0.4s ease' }}
      onLoad={reveal}
      onError={reveal}
    />
  );
}
