// The promotions document the maker's web service publishes: notices, banners and ads, with
// some items switched off (and one without an "active" member) so the player's filtering
// shows in the demo, and an ad without a link. A test can serve a document of its own.
import { ControlError } from './http-kit.mjs';

export const PROMOTION_PICTURES = ['banner-1.png', 'banner-2.png', 'banner-3.png', 'ad-donate.png', 'ad-android.png', 'ad-volunteers.png'];

export const GOOGLE_PLAY = 'https://play.google.com/store/apps/details?id=fm.lumra.app';

export function defaultPromotions(serviceBase) {
  const img = (name) => `${serviceBase}/promotion/img/${name}`;
  const website = `${serviceBase}/`;
  return {
    version: 1,
    notices: [
      { id: 'n1', text: '🎙️ Evening Dhamma Talk every Sunday at 6 pm — tune in live', type: 'event', active: true },
      { id: 'n2', text: '📱 The Lumra FM Android app is now available on Google Play', type: 'info', active: true },
      { id: 'n3', text: '🌕 Special all-day broadcast on the coming Poya day', type: 'event', active: true },
      { id: 'n-old', text: '⛔ Last month’s Vesak programme (switched off)', type: 'event', active: false },
    ],
    banners: [
      {
        id: 'b1',
        imageUrl: img('banner-1.png'),
        title: 'Morning Pirith Chanting',
        subtitle: 'Daily, 5:00 am',
        linkUrl: website,
        active: true,
      },
      {
        id: 'b2',
        imageUrl: img('banner-2.png'),
        title: 'Evening Dhamma Talk',
        subtitle: 'Sundays, 6:00 pm',
        linkUrl: website,
        active: true,
      },
      {
        id: 'b3',
        imageUrl: img('banner-3.png'),
        title: "Children's Dhamma Hour",
        subtitle: 'Saturdays, 9:00 am',
        linkUrl: website,
        active: true,
      },
      { id: 'b-draft', imageUrl: img('banner-1.png'), title: 'Draft banner (no "active" member)', linkUrl: website },
    ],
    ads: [
      {
        id: 'a1',
        imageUrl: img('ad-donate.png'),
        title: 'Support the station',
        description: 'Lumra FM is run by volunteers. Your gift keeps the teachings on air around the clock.',
        linkUrl: `${website}#donate`,
        buttonLabel: 'Donate',
        active: true,
      },
      {
        id: 'a2',
        imageUrl: img('ad-android.png'),
        title: 'Lumra FM for Android',
        description: 'Listen on the go with the station app for Android phones and tablets.',
        linkUrl: GOOGLE_PLAY,
        buttonLabel: 'Get the App',
        active: true,
      },
      {
        id: 'a3',
        imageUrl: img('ad-volunteers.png'),
        title: 'Thank you, volunteers',
        description: 'Every programme you hear is prepared by listeners who give their time.',
        active: true,
      },
      { id: 'a-old', title: 'Expired offer (switched off)', linkUrl: website, buttonLabel: 'Old', active: 0 },
    ],
  };
}

/** What the service serves at /promotion/ads.json: the default document or a test's own. */
export class PromotionsSource {
  constructor() {
    this.override = undefined;
  }

  document(serviceBase) {
    return this.override === undefined ? defaultPromotions(serviceBase) : this.override;
  }

  // {"document": <any JSON value>} serves that value as it is; {"document": null} restores
  // the default (a test wanting a literal null answer uses a status fault instead).
  control(body) {
    if (!Object.hasOwn(body, 'document')) throw new ControlError(400, 'document must be given (null restores the default)');
    this.override = body.document === null ? undefined : body.document;
    return { promotions: this.override === undefined ? 'default' : 'custom' };
  }

  reset() {
    this.override = undefined;
  }
}
