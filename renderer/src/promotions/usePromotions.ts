import { useEffect, useState } from 'preact/hooks';
import type { ElectronAPI } from '../bridge/types';
import { NO_PROMOTIONS, type Promotions } from './document';
import { loadPromotions } from './feed';

/**
 * The promotions of one visit to the home view: empty until the answer arrives, fetched anew
 * each time the view is created, and an answer that arrives after the view is gone is dropped.
 */
export function usePromotions(bridge: Pick<ElectronAPI, 'fetchJson' | 'hosted'>): Promotions {
  const [promotions, setPromotions] = useState<Promotions>(NO_PROMOTIONS);
  useEffect(() => {
    let current = true;
    void loadPromotions({ bridge, fetch: (...args) => window.fetch(...args) }).then((answer) => {
      if (current) setPromotions(answer);
    });
    return () => {
      current = false;
    };
  }, [bridge]);
  return promotions;
}
