// The station's test data: songs, programmes, configuration and update offer (the promotions
// live in promotions.mjs). Texts vary on purpose (non-Latin letters, a long title, a song without
// album or art) so the player's views meet the cases they must handle.

export const STATION_NAME = 'Lumra FM';
export const STATION_SHORTCODE = 'lumra-fm';
export const MOUNT = '/listen/lumra-fm/radio.mp3';

export const SONGS = [
  { id: 'morning-pirith', title: 'Morning Pirith Chanting', artist: 'Velasondra Temple Choir', album: 'Dawn Blessings' },
  { id: 'metta-sutta', title: 'Karaniya Metta Sutta', artist: 'Lumra Chanting Circle', album: 'Loving Kindness' },
  { id: 'dhamma-talk', title: 'Evening Dhamma Talk: The Middle Path', artist: 'Ven. Ananda (studio)', album: '' },
  { id: 'sinhala-gatha', title: 'සුබ උදෑසනක් — Gatha', artist: 'වෙලසොන්ද ගායන කණ්ඩායම', album: 'Gee Gatha' },
  { id: 'breath', title: 'Guided Breathing Meditation', artist: 'Lumra Meditation Hour', album: 'Stillness' },
  {
    id: 'long-title',
    title: 'A Very Long Devotional Song Title That Keeps Going Well Past The Width Of Any Reasonable Player Row',
    artist: 'An Artist With An Equally Long Name For Testing Ellipsis Handling',
    album: 'Extended Sessions',
  },
  { id: 'bodhi-puja', title: 'Bodhi Puja Verses', artist: 'Velasondra Temple Choir', album: 'Dawn Blessings' },
  { id: 'no-art', title: 'Station Identification', artist: 'Lumra FM', album: '', noArt: true },
  { id: 'jayamangala', title: 'Jayamangala Gatha', artist: 'Lumra Chanting Circle', album: 'Eight Victories' },
  { id: 'poya-special', title: 'Poya Day Special Broadcast', artist: 'Lumra FM Live Desk', album: '' },
  { id: 'childrens-hour', title: "Children's Dhamma Hour", artist: 'Sunday School Voices', album: 'Little Lamps' },
  { id: 'night-chant', title: 'Night Chant for Peaceful Sleep', artist: 'Velasondra Temple Choir', album: 'Moonlight' },
];

export const ART_NAMES = SONGS.filter((s) => !s.noArt).map((s) => `${s.id}.png`);

export const SCHEDULE = [
  { days: 'Daily', time: '05:00 – 06:00', title: 'Morning Pirith Chanting' },
  { days: 'Daily', time: '06:00 – 07:00', title: 'Guided Breathing Meditation' },
  { days: 'Mon – Fri', time: '12:00 – 13:00', title: 'Midday Sutta Reading' },
  { days: 'Sat', time: '09:00 – 10:00', title: "Children's Dhamma Hour" },
  { days: 'Sun', time: '18:00 – 19:30', title: 'Evening Dhamma Talk' },
  { days: 'Poya days', time: 'All day', title: 'Poya Day Special Broadcast' },
  { days: 'Daily', time: '21:00 – 22:00', title: 'Night Chant for Peaceful Sleep' },
];

const GOOGLE_PLAY = 'https://play.google.com/store/apps/details?id=fm.lumra.app';

export function configRecord(stationBase, serviceBase) {
  return {
    version: '1.0.0',
    updatedAt: '2026-03-12T00:00:00Z',
    stream: {
      primary: `${stationBase}${MOUNT}`,
      fallback: `${stationBase}${MOUNT}?type=http`,
    },
    api: {
      nowPlaying: `${stationBase}/api/nowplaying/${STATION_SHORTCODE}`,
      history: `${stationBase}/api/station/${STATION_SHORTCODE}/history`,
    },
    embeds: {
      schedule: `${stationBase}/public/${STATION_SHORTCODE}/schedule/embed`,
      history: `${stationBase}/public/${STATION_SHORTCODE}/history`,
    },
    social: {
      website: `${serviceBase}/`,
      facebook: 'https://www.facebook.com/lumrafm',
      instagram: 'https://www.instagram.com/lumrafm',
      googlePlay: GOOGLE_PLAY,
      hosting: 'https://m.do.co/c/lumrafm',
    },
    contact: {
      phone: '+94 11 234 5678',
      phone2: '+94 77 123 4567',
      email: 'info@lumra.fm',
      address: 'Velasondra, Sri Lanka 10250',
    },
    app: {
      name: STATION_NAME,
      tagline: 'Velasondra - Memorial Radio Station',
      nowPlayingInterval: 15000,
      promotionsUrl: `${serviceBase}/promotion/ads.json`,
    },
  };
}

export const DEFAULT_UPDATE_OFFER = {
  latest_version: '1.1.0',
  changelog: { features: ['Faster start-up', 'A new visualizer style', 'Fixes for the mini player'] },
};

// Dotted numbers, part by part; a part that is not a number counts as 0, so an odd version
// text is older than any release.
export function isOlderVersion(version, than) {
  const parts = (v) => v.split('.').map((p) => (/^\d+$/.test(p) ? Number(p) : 0));
  const a = parts(version);
  const b = parts(than);
  for (let i = 0; i < Math.max(a.length, b.length); i++) {
    if ((a[i] ?? 0) !== (b[i] ?? 0)) return (a[i] ?? 0) < (b[i] ?? 0);
  }
  return false;
}

// The service echoes the caller's version; anything odd is cut to a bounded length. With the
// offer switched on, only callers older than the offered version are told about it, so one
// build sees an update and another (the offered version itself) sees none.
export function updateRecord(offer, currentVersion, serviceBase) {
  const current = typeof currentVersion === 'string' && currentVersion !== '' ? currentVersion.slice(0, 64) : '1.0.0';
  const latest = offer.latest_version ?? DEFAULT_UPDATE_OFFER.latest_version;
  if (!offer.available || !isOlderVersion(current, latest)) {
    return {
      update_available: false,
      current_version: current,
      latest_version: offer.available ? latest : current,
      download_url: `${serviceBase}/downloads/`,
    };
  }
  const record = {
    update_available: true,
    current_version: offer.current_version ?? current,
    latest_version: latest,
    download_url: offer.download_url ?? `${serviceBase}/downloads/lumra-fm-${latest}.deb`,
  };
  if (offer.changelog !== undefined) {
    if (offer.changelog !== null) record.changelog = offer.changelog;
  } else {
    record.changelog = DEFAULT_UPDATE_OFFER.changelog;
  }
  return record;
}
