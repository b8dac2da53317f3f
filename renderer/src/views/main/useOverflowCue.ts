import type { RefObject } from 'preact';
import { useEffect, useState } from 'preact/hooks';

export interface OverflowCue {
  /** Something lies below the scrolled view. */
  more: boolean;
  /** How far above the view's bottom the cue goes: the height of the foot while it is stuck. */
  above: number;
}

/**
 * Watches a scrolling column whose foot sticks to the bottom of the view: whether more lies
 * below and where the cue for it goes, above the foot while the foot stands in for its place.
 * `mark` is an empty element just before the foot, where the foot would be if it did not stick.
 */
export function useOverflowCue(
  scroller: RefObject<HTMLElement | null>,
  mark: RefObject<HTMLElement | null>,
  foot: RefObject<HTMLElement | null>,
): OverflowCue {
  const [cue, setCue] = useState<OverflowCue>({ more: false, above: 0 });
  useEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const measure = () => {
      const bottom = el.scrollTop + el.clientHeight;
      const more = bottom < el.scrollHeight - 1;
      const footHeight = foot.current?.offsetHeight ?? 0;
      const stuck = mark.current ? mark.current.offsetTop + footHeight > bottom + 0.5 : false;
      const above = more && stuck ? footHeight : 0;
      setCue((last) => (last.more === more && last.above === above ? last : { more, above }));
    };
    measure();
    el.addEventListener('scroll', measure, { passive: true });
    window.addEventListener('resize', measure);
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    observer?.observe(el);
    for (const child of el.children) observer?.observe(child);
    return () => {
      el.removeEventListener('scroll', measure);
      window.removeEventListener('resize', measure);
      observer?.disconnect();
    };
  }, [scroller, mark, foot]);
  return cue;
}
