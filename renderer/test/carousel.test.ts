import { describe, expect, it } from 'vitest';
import type { Banner } from '../src/promotions/document';
import { buildCarouselItems, carouselHeading } from '../src/views/home/carouselItems';
import { nextPosition, previousPosition, wrapPosition } from '../src/views/home/carouselPosition';
import { marqueeText } from '../src/views/home/marqueeText';
import { record, track } from './stationViews.harness';

const banner = (id: string): Banner => ({
  id,
  imageUrl: `http://p/${id}.png`,
  title: `T ${id}`,
  subtitle: `S ${id}`,
  linkUrl: `http://l/${id}`,
});
const six = [1, 2, 3, 4, 5, 6].map((n) => track(n));

describe('carousel items', () => {
  it.each([
    [
      'ads-only: the banners only',
      'ads-only',
      record({ artUrl: 'http://np.png' }),
      [banner('b1'), banner('b2')],
      six,
      ['T b1', 'T b2'],
    ],
    ['ads-only without banners: nothing', 'ads-only', record({ artUrl: 'http://np.png' }), [], six, []],
    [
      'recent-with-ads: current track, banner, then the first four history pictures',
      'recent-with-ads',
      record({ artUrl: 'http://np.png' }),
      [banner('b1')],
      six,
      ['On Air', 'T b1', 'Song 1', 'Song 2', 'Song 3', 'Song 4'],
    ],
    [
      'recent-with-ads skips a current track without art and history without art',
      'recent-with-ads',
      record({ artUrl: '' }),
      [banner('b1')],
      [track(1, ''), track(2), track(3, ''), track(4)],
      ['T b1', 'Song 2', 'Song 4'],
    ],
    [
      'recent-with-ads with no record and no history: the banners',
      'recent-with-ads',
      null,
      [banner('b1')],
      [],
      ['T b1'],
    ],
    [
      'an unknown mode mixes like recent-with-ads',
      'carousel?',
      record({ artUrl: 'http://np.png' }),
      [],
      [track(1)],
      ['On Air', 'Song 1'],
    ],
  ])('%s', (_name, mode, nowPlaying, banners, history, titles) => {
    expect(buildCarouselItems(mode, nowPlaying, banners, history).map((i) => i.title)).toEqual(titles);
  });

  it('marks banner items as promotions with their link, and tracks as plain pictures', () => {
    const [current, promo, recent] = buildCarouselItems(
      'recent-with-ads',
      record({ artUrl: 'http://np.png' }),
      [banner('b1')],
      [track(1)],
    );
    expect(current).toEqual({ imageUrl: 'http://np.png', title: 'On Air', subtitle: 'Someone' });
    expect(promo).toEqual({
      imageUrl: 'http://p/b1.png',
      title: 'T b1',
      subtitle: 'S b1',
      linkUrl: 'http://l/b1',
      isPromotion: true,
    });
    expect(recent).toEqual({ imageUrl: 'http://art.test/1.png', title: 'Song 1', subtitle: 'Artist 1' });
  });

  it.each([
    ['ads-only', 'Promotions'],
    ['recent-with-ads', 'Now, Recent & Promotions'],
    ['junk', 'Now, Recent & Promotions'],
  ])('mode %s is headed %s', (mode, heading) => {
    expect(carouselHeading(mode)).toBe(heading);
  });
});

describe('carousel position', () => {
  it.each([
    ['next from the last wraps to the first', nextPosition, 4, 5, 0],
    ['next moves one on', nextPosition, 1, 5, 2],
    ['previous from the first wraps to the last', previousPosition, 0, 5, 4],
    ['previous moves one back', previousPosition, 3, 5, 2],
    ['a list shrunk under the shown slide wraps round', wrapPosition, 5, 4, 1],
    ['a list shrunk to the shown slide wraps to the first', wrapPosition, 4, 4, 0],
    ['next from a position left over by a longer list', nextPosition, 5, 3, 0],
    ['previous from a position left over by a longer list', previousPosition, 5, 3, 1],
    ['no items at all', wrapPosition, 3, 0, 0],
  ])('%s', (_name, step, position, count, expected) => {
    expect(step(position, count)).toBe(expected);
  });
});

describe('notices line', () => {
  const n = (text: string) => ({ id: text, text });
  it.each([
    ['a single notice twice, six no-break spaces apart', [n('One')], 'One\u00a0\u00a0\u00a0\u00a0\u00a0\u00a0One'],
    [
      'several notices joined by a bullet, then the same again',
      [n('A'), n('B')],
      'A   •   B\u00a0\u00a0\u00a0\u00a0\u00a0\u00a0A   •   B',
    ],
  ])('%s', (_name, notices, expected) => {
    expect(marqueeText(notices)).toBe(expected);
  });
});
