// Addresses and texts that the views show as they are built in: a remote configuration
// changes what the player plays and polls, never these.
import { BASES } from './env';
import { buildStationGroups } from './stationDefaults';

const groups = buildStationGroups(BASES);

export const APP_VERSION = '1.0.0';

export const STATION_NAME = 'Lumra FM';
/** The station's name in its own script, as the sidebar and the mini player write it. */
export const STATION_NATIVE_NAME = 'Parunel FM';
export const STATION_TAGLINE = 'Velasondra - Memorial Radio Station';

export const STATION_LINKS = Object.freeze({
  website: groups.social.website as string,
  facebook: groups.social.facebook as string,
  instagram: groups.social.instagram as string,
  googlePlay: groups.social.googlePlay as string,
  hosting: groups.social.hosting as string,
});

export const CONTACT = Object.freeze({
  phone: groups.contact.phone as string,
  phone2: groups.contact.phone2 as string,
  email: groups.contact.email as string,
  address: groups.contact.address as string,
});

export const EMBEDS = Object.freeze({
  schedule: groups.embeds.schedule as string,
  history: groups.embeds.history as string,
});

export const PROMOTIONS_URL = groups.app.promotionsUrl as string;
export const UPDATE_CHECK_URL = `${BASES.service}/api/update.php`;
