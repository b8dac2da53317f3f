import { useStores } from '../../app/context';
import { useStore } from '../../stores/useStore';

/**
 * What a station page in a frame may do: run its scripts and keep its own origin (its API and
 * storage), nothing more. No downloads, no navigation of the player's window, no dialogs, no
 * print window, no pop-ups, no forms: the pages only show the schedule and the history. The
 * framed pages come from the station's server, never from the page's origin, so their own
 * origin cannot reach into the page and lift this.
 */
export const FRAME_SANDBOX = 'allow-scripts allow-same-origin';

interface EmbeddedPageProps {
  src: string;
  title: string;
  /** Class of the frame element itself (the schedule tints what its page leaves transparent). */
  frameClass?: string;
}

/** A station page in a frame that takes the rest of the view, in the page's own colour scheme. */
export function EmbeddedPage({ src, title, frameClass = '' }: EmbeddedPageProps) {
  const { ui } = useStores();
  const theme = useStore(ui, (s) => s.theme);
  return (
    <div class="min-h-0 flex-1 overflow-hidden rounded-xl border border-[var(--border)] bg-[var(--surface-0)]">
      <iframe
        data-testid="embedded-page"
        src={src}
        title={title}
        loading="lazy"
        sandbox={FRAME_SANDBOX}
        class={`block h-full w-full border-0 ${frameClass}`}
        style={{ colorScheme: theme }}
      />
    </div>
  );
}
