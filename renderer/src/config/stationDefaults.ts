// The built-in station configuration. This module is shared by the page and by the build
// (which writes config.json from it), so it must not touch `window` or `import.meta.env`.

export const RELEASE_STATION_BASE = 'https://stream.lumrafm.org';
export const RELEASE_SERVICE_BASE = 'https://lumrafm.org';

export interface StreamGroup {
  primary?: string;
  fallback?: string;
}
export interface ApiGroup {
  nowPlaying?: string;
  history?: string;
}
export interface EmbedsGroup {
  schedule?: string;
  history?: string;
}
export interface SocialGroup {
  website?: string;
  facebook?: string;
  instagram?: string;
  googlePlay?: string;
  hosting?: string;
}
export interface ContactGroup {
  phone?: string;
  phone2?: string;
  email?: string;
  address?: string;
}
export interface AppGroup {
  name?: string;
  tagline?: string;
  nowPlayingInterval?: number;
  promotionsUrl?: string;
}

export interface StationGroups {
  stream: StreamGroup;
  api: ApiGroup;
  embeds: EmbedsGroup;
  social: SocialGroup;
  contact: ContactGroup;
  app: AppGroup;
}

export interface StationRecord extends StationGroups {
  version?: string;
  updatedAt?: string;
}

export const GROUP_NAMES = ['stream', 'api', 'embeds', 'social', 'contact', 'app'] as const;

export const DEFAULT_NOW_PLAYING_INTERVAL = 15000;

export interface Bases {
  station: string;
  service: string;
}

/** A base address without trailing slashes; empty or absent settings give the release address. */
export function resolveBases(station?: string, service?: string): Bases {
  const clean = (value: string | undefined, fallback: string) => {
    const trimmed = (value ?? '').trim().replace(/\/+$/, '');
    return trimmed === '' ? fallback : trimmed;
  };
  return {
    station: clean(station, RELEASE_STATION_BASE),
    service: clean(service, RELEASE_SERVICE_BASE),
  };
}

export function streamAddress(bases: Bases): string {
  return `${bases.station}/listen/lumra-fm/radio.mp3`;
}

export function nowPlayingAddress(bases: Bases): string {
  return `${bases.station}/api/nowplaying/lumra-fm`;
}

export function remoteConfigAddress(bases: Bases): string {
  return `${bases.service}/desktop/config.json`;
}

/** Fresh objects on every call, so a store can never share (and mutate) the defaults. */
export function buildStationGroups(bases: Bases): StationGroups {
  const { station, service } = bases;
  return {
    stream: {
      primary: streamAddress(bases),
      fallback: `${station}/listen/lumra-fm/radio.mp3?type=http`,
    },
    api: {
      nowPlaying: nowPlayingAddress(bases),
      history: `${station}/api/station/lumra-fm/history`,
    },
    embeds: {
      schedule: `${station}/public/lumra-fm/schedule/embed`,
      history: `${station}/public/lumra-fm/history`,
    },
    social: {
      website: `${service}/`,
      facebook: 'https://www.facebook.com/lumrafm',
      instagram: 'https://www.instagram.com/lumrafm',
      googlePlay: 'https://play.google.com/store/apps/details?id=org.lumrafm.fm',
      hosting: 'https://m.do.co/c/lumrafm',
    },
    contact: {
      phone: '+94 11 234 5678',
      phone2: '+94 77 123 4567',
      email: 'info@lumrafm.org',
      address: 'Kandy, Sri Lanka, 20000',
    },
    app: {
      name: 'Lumra FM',
      tagline: 'Velasondra - Memorial Radio Station',
      nowPlayingInterval: DEFAULT_NOW_PLAYING_INTERVAL,
      promotionsUrl: `${service}/promotion/ads.json`,
    },
  };
}

export const CONFIG_FILE_VERSION = '1.0.0';
export const CONFIG_FILE_UPDATED_AT = '2026-03-12T00:00:00Z';

/** The record the maker's web service serves, as shipped among the page files. */
export function buildConfigFileRecord(bases: Bases): StationRecord {
  const groups = buildStationGroups(bases);
  return {
    version: CONFIG_FILE_VERSION,
    updatedAt: CONFIG_FILE_UPDATED_AT,
    stream: groups.stream,
    api: groups.api,
    embeds: groups.embeds,
    social: { ...groups.social, instagram: 'https://instagram.com/lumrafm' },
    contact: groups.contact,
    app: groups.app,
  };
}

/** Two-space indent and CRLF line ends, the form the web service's copy is kept in. */
export function configFileText(bases: Bases): string {
  return JSON.stringify(buildConfigFileRecord(bases), null, 2).replace(/\n/g, '\r\n') + '\r\n';
}
