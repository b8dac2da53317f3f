import type { RefObject } from 'preact';
import { useEffect, useRef } from 'preact/hooks';

const FOCUSABLE =
  'button:not([disabled]), a[href], input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

export function focusablesIn(root: Element): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)];
}

/** Whether the element shows the keyboard's focus ring, that is the listener uses the keyboard. */
function showsKeyboardFocus(el: Element | null): boolean {
  try {
    return el?.matches(':focus-visible') ?? false;
  } catch {
    return false;
  }
}

/**
 * Keyboard behaviour of a modal dialog for as long as it is drawn: the focus moves into it,
 * Tab and Shift+Tab cycle inside it (the page behind is covered, so a focus there would be
 * invisible), `onEscape` (if given) runs on Escape, and when the dialog goes the focus
 * returns to where it was before it opened.
 *
 * A listener on the keyboard lands on the first control, ring and all; after a click, or when
 * the dialog opens by itself, the dialog itself takes the focus (it draws no ring), so the
 * look of a dialog opened with the mouse does not change.
 */
export function useDialogFocus(dialog: RefObject<HTMLElement | null>, onEscape?: () => void): void {
  const escape = useRef(onEscape);
  escape.current = onEscape;

  useEffect(() => {
    const node = dialog.current;
    if (!node) return;
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const first = showsKeyboardFocus(opener) ? focusablesIn(node)[0] : undefined;
    (first ?? node).focus();

    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && escape.current) {
        event.preventDefault();
        escape.current();
        return;
      }
      if (event.key !== 'Tab') return;
      const items = focusablesIn(node);
      if (items.length === 0) return;
      const first = items[0];
      const last = items[items.length - 1];
      const active = document.activeElement;
      const outside = active === node || !node.contains(active);
      if (event.shiftKey && (active === first || outside)) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && (active === last || outside)) {
        event.preventDefault();
        first.focus();
      }
    };
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('keydown', onKey);
      const active = document.activeElement;
      // A focus the listener has since put elsewhere on purpose stays where it is.
      const lost = !active || active === document.body || node.contains(active);
      if (opener && opener !== document.body && opener.isConnected && lost) opener.focus();
    };
  }, [dialog]);
}
