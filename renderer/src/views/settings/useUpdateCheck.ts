import { useEffect, useState } from 'preact/hooks';
import { APP_VERSION, UPDATE_CHECK_URL } from '../../config/builtins';
import { checkForUpdate, updateCheckAddress, type UpdateOffer } from '../../update/updateCheck';

/** One check per mount (and platform); an answer that arrives after the card is gone is dropped. */
export function useUpdateCheck(platform: string): [UpdateOffer | null, () => void] {
  const [offer, setOffer] = useState<UpdateOffer | null>(null);

  useEffect(() => {
    let live = true;
    const url = updateCheckAddress(UPDATE_CHECK_URL, APP_VERSION, platform);
    void checkForUpdate(url, {
      fetch: (address) => window.fetch(address),
      log: (message, error) => console.error(message, error),
    }).then((found) => {
      if (live && found) setOffer(found);
    });
    return () => {
      live = false;
    };
  }, [platform]);

  return [offer, () => setOffer(null)];
}
