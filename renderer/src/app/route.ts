export const MINI_ROUTE_PREFIX = '#/mini';

export function isMiniRoute(hash: string): boolean {
  return hash.startsWith(MINI_ROUTE_PREFIX);
}
