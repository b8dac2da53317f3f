import { useStores } from '../../app/context';
import { usePromotions } from '../../promotions/usePromotions';
import { useStore } from '../../stores/useStore';
import { AdsSection } from './AdsSection';
import { Carousel } from './Carousel';
import { buildCarouselItems, carouselHeading, isAdsOnly } from './carouselItems';
import { NoticesMarquee } from './NoticesMarquee';
import { NowPlayingPanel } from './NowPlayingPanel';
import { RecentStrip } from './RecentStrip';
import { SectionHeading } from './SectionHeading';

export function HomeView() {
  const { player, ui, bridge } = useStores('main');
  const promotions = usePromotions(bridge);
  const mode = useStore(ui, (s) => s.carouselMode);
  const nowPlaying = useStore(player, (s) => s.nowPlaying);
  const history = useStore(player, (s) => s.history);
  const items = buildCarouselItems(mode, nowPlaying, promotions.banners, history);

  return (
    <div data-testid="home-view" class="scrollbar-hide h-full space-y-5 overflow-y-auto p-6">
      {promotions.notices.length > 0 && <NoticesMarquee notices={promotions.notices} />}
      <NowPlayingPanel />
      {items.length > 0 && (
        <section data-testid="carousel-section">
          <SectionHeading class="mb-3">{carouselHeading(mode)}</SectionHeading>
          <Carousel items={items} />
        </section>
      )}
      {promotions.ads.length > 0 && <AdsSection ads={promotions.ads} />}
      {!isAdsOnly(mode) && history.length > 0 && <RecentStrip history={history} />}
    </div>
  );
}
