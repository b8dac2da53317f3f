import { DOCUMENT_CAP_BYTES } from '../src/app/cappedRead';
import { describe, expect, it, vi } from 'vitest';
import { PROMOTIONS_URL } from '../src/config/builtins';
import { isActive, NO_PROMOTIONS, readPromotions } from '../src/promotions/document';
import { loadPromotions, PROMOTIONS_PAGE_PATH } from '../src/promotions/feed';
import { jsonResponse } from './fakes';

const notice = (id: string, active?: unknown) => ({
  id,
  text: `text ${id}`,
  type: 'info',
  ...(active === undefined ? {} : { active }),
});
const banner = (id: string, active: unknown = true) => ({ id, imageUrl: `http://p/${id}.png`, title: id, active });
const ad = (id: string, active: unknown = true) => ({ id, title: id, linkUrl: `http://l/${id}`, active });

const ids = (doc: unknown) => {
  const p = readPromotions(doc);
  return { notices: p.notices.map((n) => n.id), banners: p.banners.map((b) => b.id), ads: p.ads.map((a) => a.id) };
};

describe('the active rule', () => {
  it.each([
    [true, true],
    [1, true],
    ['yes', true],
    ['false', true],
    [{}, true],
    [[], true],
    [false, false],
    [0, false],
    ['', false],
    [null, false],
    [undefined, false],
  ])('active %j keeps the item: %s', (value, kept) => {
    expect(isActive(value)).toBe(kept);
  });
});

describe('reading the promotions document', () => {
  it.each([
    [
      'keeps active items in document order',
      {
        notices: [notice('n1', true), notice('n2', false), notice('n3', 'x')],
        banners: [banner('b2'), banner('b1')],
        ads: [ad('a1'), ad('a2', 0)],
      },
      { notices: ['n1', 'n3'], banners: ['b2', 'b1'], ads: ['a1'] },
    ],
    [
      'drops an item without active',
      { notices: [notice('n1')], banners: [], ads: [] },
      { notices: [], banners: [], ads: [] },
    ],
    ['treats missing members as empty', { banners: [banner('b1')] }, { notices: [], banners: ['b1'], ads: [] }],
    [
      'treats members that are not lists as empty',
      { notices: { 0: notice('n1', true) }, banners: 'b1', ads: 7 },
      { notices: [], banners: [], ads: [] },
    ],
    [
      'skips list entries that are not objects',
      { notices: [null, 3, 'n', [notice('x', true)], notice('n1', true)] },
      { notices: ['n1'], banners: [], ads: [] },
    ],
    [
      'a document without any active item',
      { notices: [notice('n', false)], banners: [banner('b', null)], ads: [ad('a', '')] },
      { notices: [], banners: [], ads: [] },
    ],
    ['a list instead of a document', [notice('n1', true)], { notices: [], banners: [], ads: [] }],
    ['a number instead of a document', 42, { notices: [], banners: [], ads: [] }],
  ])('%s', (_name, doc, expected) => {
    expect(ids(doc)).toEqual(expected);
  });

  it('turns members of the wrong type into text, absent ones into empty text', () => {
    const p = readPromotions({
      notices: [{ text: 12, active: true }],
      ads: [{ id: 'a', title: { html: '<b>' }, description: null, linkUrl: ['x'], buttonLabel: '', active: true }],
    });
    expect(p.notices[0].text).toBe('12');
    expect(p.ads[0]).toEqual({ id: 'a', imageUrl: '', title: '', description: '', linkUrl: '', buttonLabel: '' });
  });
});

describe('loading the promotions', () => {
  const doc = { notices: [notice('n1', true)], banners: [banner('b1')], ads: [ad('a1')] };

  it('asks the host for the full address when hosted, and never the page fetch', async () => {
    const fetchJson = vi.fn(async () => doc);
    const fetch = vi.fn();
    const p = await loadPromotions({ bridge: { hosted: true, fetchJson }, fetch });
    expect(fetchJson).toHaveBeenCalledWith(PROMOTIONS_URL);
    expect(PROMOTIONS_URL).toMatch(/^https?:\/\/.+\/promotion\/ads\.json$/);
    expect(fetch).not.toHaveBeenCalled();
    expect(p.banners.map((b) => b.id)).toEqual(['b1']);
  });

  it('without a host fetches the relative path past the browser cache', async () => {
    const fetchJson = vi.fn();
    const fetch = vi.fn(async () => jsonResponse(doc));
    const p = await loadPromotions({ bridge: { hosted: false, fetchJson }, fetch });
    expect(fetch).toHaveBeenCalledWith(PROMOTIONS_PAGE_PATH, { cache: 'no-store' });
    expect(PROMOTIONS_PAGE_PATH).toBe('/api-lumrafm/promotion/ads.json');
    expect(fetchJson).not.toHaveBeenCalled();
    expect(p.ads.map((a) => a.id)).toEqual(['a1']);
  });

  it.each([
    ['an error status', async () => jsonResponse(doc, 503)],
    ['a body that is not JSON', async () => new Response('<html>', { status: 200 })],
    ['a network failure', async () => Promise.reject(new TypeError('Load failed'))],
    ['an answer of null', async () => jsonResponse(null)],
    ['an answer of 0', async () => jsonResponse(0)],
    ['an answer past the size cap', async () => new Response(JSON.stringify(doc) + ' '.repeat(DOCUMENT_CAP_BYTES))],
  ])('without a host, %s gives empty lists', async (_name, answer) => {
    const p = await loadPromotions({ bridge: { hosted: false, fetchJson: vi.fn() }, fetch: vi.fn(answer) });
    expect(p).toEqual(NO_PROMOTIONS);
  });

  it.each([
    ['null (any failure in the host)', null],
    ['false', false],
    ['an empty text', ''],
  ])('a hosted answer of %s gives empty lists', async (_name, answer) => {
    const p = await loadPromotions({ bridge: { hosted: true, fetchJson: vi.fn(async () => answer) }, fetch: vi.fn() });
    expect(p).toEqual(NO_PROMOTIONS);
  });

  it('a bridge that throws gives empty lists and no message', async () => {
    const warn = vi.spyOn(console, 'warn');
    const error = vi.spyOn(console, 'error');
    const fetchJson = vi.fn(() => {
      throw new Error('boom');
    });
    expect(await loadPromotions({ bridge: { hosted: true, fetchJson }, fetch: vi.fn() })).toEqual(NO_PROMOTIONS);
    expect(warn).not.toHaveBeenCalled();
    expect(error).not.toHaveBeenCalled();
  });
});
