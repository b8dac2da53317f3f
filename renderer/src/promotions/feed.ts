import type { ElectronAPI } from '../bridge/types';
import { PROMOTIONS_URL } from '../config/builtins';
import { readCappedJson } from '../app/cappedRead';
import { NO_PROMOTIONS, readPromotions, type Promotions } from './document';

/** Where a page opened without the host (the development server) finds the document. */
export const PROMOTIONS_PAGE_PATH = '/api-lumrafm/promotion/ads.json';

export interface FeedSource {
  bridge: Pick<ElectronAPI, 'fetchJson' | 'hosted'>;
  fetch: typeof fetch;
}

async function fetchDocument({ bridge, fetch }: FeedSource): Promise<unknown> {
  if (bridge.hosted) return bridge.fetchJson(PROMOTIONS_URL);
  // The browser cache would hand back yesterday's promotions; the host's fetch never caches.
  const response = await fetch(PROMOTIONS_PAGE_PATH, { cache: 'no-store' });
  return response.ok ? readCappedJson(response) : null;
}

/**
 * One fetch of the promotions document. Promotions are a nicety: every failure ends in
 * empty lists, with no message and no retry.
 */
export async function loadPromotions(source: FeedSource): Promise<Promotions> {
  try {
    const document = await fetchDocument(source);
    return document ? readPromotions(document) : NO_PROMOTIONS;
  } catch {
    return NO_PROMOTIONS;
  }
}
