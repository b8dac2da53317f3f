import type { Banner } from '../../promotions/document';
import type { HistoryItem, NowPlaying } from '../../stores/nowPlaying';

export interface CarouselItem {
  imageUrl: string;
  title: string;
  subtitle: string;
  /** Only items made from banners carry one. */
  linkUrl?: string;
  isPromotion?: true;
}

export const ADS_ONLY = 'ads-only';
/** History pictures that follow the banners in the mixed mode. */
export const RECENT_PICTURES = 4;

export function isAdsOnly(mode: string): boolean {
  return mode === ADS_ONLY;
}

export function carouselHeading(mode: string): string {
  return isAdsOnly(mode) ? 'Promotions' : 'Now, Recent & Promotions';
}

function fromBanner(banner: Banner): CarouselItem {
  return {
    imageUrl: banner.imageUrl,
    title: banner.title,
    subtitle: banner.subtitle,
    linkUrl: banner.linkUrl,
    isPromotion: true,
  };
}

/**
 * The slides for one draw. Any mode but "ads-only" (an unknown stored text included) mixes
 * the current track's picture, the banners and the pictures of the latest tracks.
 */
export function buildCarouselItems(
  mode: string,
  nowPlaying: NowPlaying | null,
  banners: readonly Banner[],
  history: readonly HistoryItem[],
): CarouselItem[] {
  const promotions = banners.map(fromBanner);
  if (isAdsOnly(mode)) return promotions;
  const items: CarouselItem[] = [];
  if (nowPlaying && nowPlaying.artUrl) {
    items.push({ imageUrl: nowPlaying.artUrl, title: nowPlaying.title, subtitle: nowPlaying.artist });
  }
  items.push(...promotions);
  for (const track of history.filter((h) => h.artUrl).slice(0, RECENT_PICTURES)) {
    items.push({ imageUrl: track.artUrl, title: track.title, subtitle: track.artist });
  }
  return items;
}
