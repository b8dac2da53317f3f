import type { RefObject } from 'preact';
import { useLayoutEffect } from 'preact/hooks';

// The mini window is see-through and the web view paints it without compositing, blending each
// repaint over what the window showed before: behind the 92 % card the end of a longer line of
// text stays at 8 %, faint but visible. One more repaint of the whole card, once the new text
// has been painted, takes what is left below what a pixel can show. Text changes are rare (a
// song change), so the extra repaint costs nothing worth counting.
export function useWholeRepaint(card: RefObject<HTMLElement | null>, text: string): void {
  useLayoutEffect(() => {
    const element = card.current;
    if (!element) return;
    let frame = 0;
    const next = (step: () => void) => (frame = requestAnimationFrame(step));
    // The new text is painted in the first frame; the outline the card lacks, set in the
    // second, repaints all of it; it goes again in the third.
    next(() =>
      next(() => {
        element.style.outline = '1px solid transparent';
        next(() => {
          element.style.outline = '';
        });
      }),
    );
    return () => {
      cancelAnimationFrame(frame);
      element.style.outline = '';
    };
  }, [card, text]);
}
