import { useStores } from '../../app/context';
import { useStore } from '../../stores/useStore';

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
    <div
      class="min-h-0 flex-1 overflow-hidden rounded-xl"
      style={{ border: '1px solid var(--border)', background: 'var(--surface-0)' }}
    >
      <iframe
        data-testid="embedded-page"
        src={src}
        title={title}
        loading="lazy"
        class={`block h-full w-full border-0 ${frameClass}`}
        style={{ colorScheme: theme }}
      />
    </div>
  );
}
