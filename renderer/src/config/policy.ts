// Sources of the document's fallback policy that depend on the build's addresses.
import type { Bases } from './stationDefaults';

function origin(address: string): URL {
  return new URL(address);
}

/** The server's origin in the given scheme ("https://host[:port]"). */
function inScheme(address: string, scheme: 'https:' | 'http:'): string {
  const url = origin(address);
  return `${scheme}//${url.host}`;
}

export interface PolicySources {
  stationConnect: string;
  serviceConnect: string;
  stationFrame: string;
  /** Plain-http picture origins of a loopback build; empty for https bases. */
  localImages: string;
}

/**
 * The station server over https and http, the maker's web service over https, the
 * station's frames over https. A loopback build whose service or station speaks plain
 * http also gets that http origin where only https would be listed, or the local station
 * could not be reached at all.
 */
export function policySources(bases: Bases): PolicySources {
  const stationPlainHttp = origin(bases.station).protocol === 'http:';
  const servicePlainHttp = origin(bases.service).protocol === 'http:';
  const service = [inScheme(bases.service, 'https:')];
  if (servicePlainHttp) service.push(inScheme(bases.service, 'http:'));
  const frame = [inScheme(bases.station, 'https:')];
  if (stationPlainHttp) frame.push(inScheme(bases.station, 'http:'));
  const images: string[] = [];
  if (stationPlainHttp) images.push(inScheme(bases.station, 'http:'));
  if (servicePlainHttp && origin(bases.service).host !== origin(bases.station).host) {
    images.push(inScheme(bases.service, 'http:'));
  }
  return {
    localImages: images.join(' '),
    stationConnect: `${inScheme(bases.station, 'https:')} ${inScheme(bases.station, 'http:')}`,
    serviceConnect: service.join(' '),
    stationFrame: frame.join(' '),
  };
}

export function fillPolicyPlaceholders(html: string, bases: Bases): string {
  const sources = policySources(bases);
  return html
    .replace('__LUMRA_STATION_CONNECT__', sources.stationConnect)
    .replace('__LUMRA_SERVICE_CONNECT__', sources.serviceConnect)
    .replace('__LUMRA_STATION_FRAME__', sources.stationFrame)
    .replace(' __LUMRA_LOCAL_IMG__', sources.localImages ? ` ${sources.localImages}` : '');
}
