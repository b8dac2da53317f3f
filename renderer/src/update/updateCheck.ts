// The maker's update service: one GET per check, made by the page itself. The page does not
// compare versions; whatever the service marks as available is offered.

import { readCappedText, type CappableResponse } from '../app/cappedRead';
import { openableAddress } from '../bridge/openableAddress';

export interface UpdateOffer {
  currentVersion: string;
  latestVersion: string;
  features: string[];
  downloadUrl: string;
}

/** The query is written as the service expects it: both values go in unescaped. */
export function updateCheckAddress(serviceUrl: string, version: string, platform: string): string {
  return `${serviceUrl}?current_version=${version}&device=${platform}`;
}

const text = (value: unknown): string => (value === undefined || value === null ? '' : String(value));

/** The offer in a parsed answer `{ data: record }`, or null when the service offers none. */
export function offerFromAnswer(answer: unknown): UpdateOffer | null {
  const record = (answer as { data?: unknown } | null)?.data as Record<string, unknown> | null | undefined;
  if (!record || typeof record !== 'object' || record.update_available !== true) return null;
  const features = (record.changelog as { features?: unknown } | null | undefined)?.features;
  return {
    currentVersion: text(record.current_version),
    latestVersion: text(record.latest_version),
    features: Array.isArray(features) ? features.map(text) : [],
    downloadUrl: text(record.download_url),
  };
}

export interface UpdateCheckDeps {
  fetch: (url: string) => Promise<CappableResponse>;
  log: (message: string, error: unknown) => void;
}

/**
 * Never rejects: a failed request, an answer past the size cap or one that is not JSON is
 * logged and means no offer.
 */
export async function checkForUpdate(url: string, { fetch, log }: UpdateCheckDeps): Promise<UpdateOffer | null> {
  try {
    // An error status still carries the service's answer, so the body is read either way.
    const response = await fetch(url);
    return offerFromAnswer(JSON.parse(await readCappedText(response)));
  } catch (error) {
    log('Update check failed', error);
    return null;
  }
}

/**
 * The download address comes from the network, so only a web address the host would open is
 * ever handed on; anything else (a script, a file, a local scheme, mail) is dropped.
 */
export function webAddress(candidate: string): string | null {
  try {
    const url = new URL(candidate);
    const web = url.protocol === 'https:' || url.protocol === 'http:';
    return web && openableAddress(url.href) ? url.href : null;
  } catch {
    return null;
  }
}
