// The promotions document as the maker's web service publishes it, reduced to what the home
// view draws. The service is outside our hands, so every member is read defensively: a
// wrong type never reaches a view.

export interface Notice {
  id: string;
  text: string;
}

export interface Banner {
  id: string;
  imageUrl: string;
  title: string;
  subtitle: string;
  linkUrl: string;
}

export interface Ad {
  id: string;
  imageUrl: string;
  title: string;
  description: string;
  linkUrl: string;
  buttonLabel: string;
}

export interface Promotions {
  notices: Notice[];
  banners: Banner[];
  ads: Ad[];
}

export const NO_PROMOTIONS: Promotions = Object.freeze({
  notices: Object.freeze([]) as unknown as Notice[],
  banners: Object.freeze([]) as unknown as Banner[],
  ads: Object.freeze([]) as unknown as Ad[],
});

type Loose = Record<string, unknown>;

/** JSON truthiness: only false, 0, empty text, null (and a missing member) switch an item off. */
export function isActive(value: unknown): boolean {
  return value !== undefined && value !== false && value !== 0 && value !== '' && value !== null;
}

// A member that is missing, or present but not a list, holds no items.
function listOf(document: unknown, member: string): Loose[] {
  const list = (document as Loose)[member];
  if (!Array.isArray(list)) return [];
  return list.filter(
    (item): item is Loose => typeof item === 'object' && item !== null && !Array.isArray(item) && isActive(item.active),
  );
}

// Texts are shown and addresses opened as they are; numbers become their text, anything
// else (objects, lists, null) counts as absent.
function text(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  return '';
}

/** The three lists of active items, in document order; anything but an object gives none. */
export function readPromotions(document: unknown): Promotions {
  if (typeof document !== 'object' || document === null || Array.isArray(document)) return NO_PROMOTIONS;
  return {
    notices: listOf(document, 'notices').map((n) => ({ id: text(n.id), text: text(n.text) })),
    banners: listOf(document, 'banners').map((b) => ({
      id: text(b.id),
      imageUrl: text(b.imageUrl),
      title: text(b.title),
      subtitle: text(b.subtitle),
      linkUrl: text(b.linkUrl),
    })),
    ads: listOf(document, 'ads').map((a) => ({
      id: text(a.id),
      imageUrl: text(a.imageUrl),
      title: text(a.title),
      description: text(a.description),
      linkUrl: text(a.linkUrl),
      buttonLabel: text(a.buttonLabel),
    })),
  };
}
