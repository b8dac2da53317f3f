/**
 * The host opens addresses only for the page's own documents, never for the engine's
 * new-window requests (a frame of another site makes those too): `window.open` and
 * `target=_blank` links of this document go to the desktop's default handler from here.
 */
import type { LumraHost } from '../src/bridge/types';
import type { PageWindow } from './hostObject';
import { openableAddress } from '../src/bridge/openableAddress';

export function handOverLinks(win: PageWindow, host: Pick<LumraHost, 'invoke'>): void {
  const document = win.document;
  // The host's own address rule, so nothing is asked for that the opener would refuse.
  const openOutside = (address: string) => {
    if (!openableAddress(address)) return;
    host.invoke('opener.open_url', { url: address }).catch(() => {});
  };
  win.open = function open(url?: string | URL) {
    if (url !== undefined && url !== null && url !== '') {
      try {
        openOutside(new URL(String(url), document.baseURI).href);
      } catch {
        // not an address: nothing opens
      }
    }
    return null;
  };
  document.addEventListener(
    'click',
    (event) => {
      const start = event.target instanceof win.Element ? event.target : null;
      const link = start && start.closest('a[href]');
      if (!(link instanceof win.HTMLAnchorElement) || (link.getAttribute('target') || '').toLowerCase() !== '_blank')
        return;
      const href = link.href;
      if (!href || !openableAddress(href)) return;
      event.preventDefault();
      openOutside(href);
    },
    true,
  );
}
