import { useEffect, useRef, useState } from 'preact/hooks';
import { usePictureFailed } from '../common/usePictureFailed';

/** How far outside the window a picture starts loading, so it is there when scrolled to. */
export const LAZY_MARGIN = '100px';

interface LazyImageProps {
  src: string;
  alt: string;
  class?: string;
  /** Told when the picture fails, so the view can draw its stand-in. */
  onFailed?(): void;
}

/**
 * A picture that asks for its source only once some of it could be seen (the window widened
 * by the margin; what a scrolling ancestor clips away does not count), then fades in. A later
 * source keeps showing the earlier picture until it too is about to be seen, without a fade.
 * A picture that fails stays transparent: what is behind it shows, never a broken-picture box.
 */
export function LazyImage({ src, alt, class: className, onFailed }: LazyImageProps) {
  const ref = useRef<HTMLImageElement>(null);
  const [given, setGiven] = useState<string | undefined>(undefined);
  const [shown, setShown] = useState(false);
  const [failed, setFailed] = usePictureFailed(given);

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
  const fail = () => {
    setFailed();
    onFailed?.();
  };
  return (
    <img
      ref={ref}
      src={given}
      alt={alt}
      class={className}
      // The fade's transition stays beside the opacity it animates.
      style={{ opacity: shown && !failed ? 1 : 0, transition: 'opacity 0.4s ease' }}
      onLoad={reveal}
      onError={fail}
    />
  );
}
