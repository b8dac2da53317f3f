/**
 * The host's rule for addresses it hands to the desktop (http, https, mailto or tel, the scheme
 * in any case, then a word character and one more), so the page offers nothing the host would
 * refuse. The cases both sides must agree on are in tests/open_url_cases.json.
 */
const OPENABLE = /^((mailto:\w+)|(tel:\w+)|(https?:\/\/\w+)).+/i;

export function openableAddress(url: string): boolean {
  return OPENABLE.test(url);
}
