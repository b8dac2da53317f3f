import type { Ad } from '../../promotions/document';
import { useStores } from '../../app/context';
import { AdCard } from './AdCard';
import { SectionHeading } from './SectionHeading';

export function AdsSection({ ads }: { ads: readonly Ad[] }) {
  const { bridge } = useStores();
  const open = (url: string) => void bridge.openExternal(url);
  return (
    <section data-testid="ads" class="flex flex-col gap-2">
      <SectionHeading>From Lumra FM</SectionHeading>
      {ads.map((ad, i) => (
        <AdCard key={`${i}:${ad.id}`} ad={ad} onOpen={open} />
      ))}
    </section>
  );
}
