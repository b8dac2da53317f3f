import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'preact/test-utils';
import { HomeView } from '../src/views/home/HomeView';
import { deferred, flush } from './fakes';
import {
  drawView,
  FakeIntersectionObserver,
  record,
  track,
  type DrawOptions,
  type ViewWorld,
} from './stationViews.harness';

const DOCUMENT = {
  version: 1,
  notices: [
    { id: 'n1', text: 'First notice', active: true },
    { id: 'n2', text: 'Hidden notice', active: false },
  ],
  banners: [
    {
      id: 'b1',
      imageUrl: 'http://p/b1.png',
      title: 'Banner one',
      subtitle: 'Mondays',
      linkUrl: 'http://l/b1',
      active: true,
    },
    { id: 'b2', imageUrl: 'http://p/b2.png', title: 'Banner two', active: true },
    { id: 'b3', imageUrl: 'http://p/b3.png', title: 'Banner three', linkUrl: 'http://l/b3', active: true },
  ],
  ads: [
    {
      id: 'a1',
      imageUrl: 'http://p/a1.png',
      title: 'Donate',
      description: 'Help',
      linkUrl: 'http://l/a1',
      buttonLabel: 'Give',
      active: true,
    },
    { id: 'a2', title: 'No link', active: true },
    { id: 'a3', title: 'Empty label', linkUrl: 'http://l/a3', buttonLabel: '', active: true },
  ],
};

let world: ViewWorld | undefined;

async function home(options: DrawOptions = {}) {
  world = drawView(<HomeView />, { answer: DOCUMENT, ...options });
  await act(() => flush());
  return world;
}

const texts = (els: HTMLElement[]) => els.map((e) => e.textContent);
const shownSlide = (w: ViewWorld) => w.$$('slide').findIndex((s) => s.dataset.shown === 'true');
const click = (el: HTMLElement | null | undefined) => act(() => el!.click());

beforeEach(() => {
  FakeIntersectionObserver.all = [];
  vi.stubGlobal('IntersectionObserver', FakeIntersectionObserver);
  // jsdom has no 2D canvas; the wide visualizer then simply draws nothing.
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(null);
});

afterEach(() => {
  world?.unmount();
  world = undefined;
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('home view blocks', () => {
  it.each([
    ['ads-only, promotions failed', { answer: null }, ['now-playing']],
    [
      'ads-only, with promotions and history',
      { player: { history: [track(1)] } },
      ['notices', 'now-playing', 'carousel-section', 'ads'],
    ],
    [
      'recent-with-ads, with promotions and history',
      { storage: { lumrafm_carousel_mode: 'recent-with-ads' }, player: { history: [track(1)] } },
      ['notices', 'now-playing', 'carousel-section', 'ads', 'recent'],
    ],
    [
      'recent-with-ads, promotions failed, no art anywhere',
      { answer: null, storage: { lumrafm_carousel_mode: 'recent-with-ads' }, player: { history: [track(1, '')] } },
      ['now-playing', 'recent'],
    ],
    ['banners but no ads member', { answer: { banners: DOCUMENT.banners } }, ['now-playing', 'carousel-section']],
  ])('%s', async (_name, options, blocks) => {
    const w = await home(options as DrawOptions);
    const root = w.$('home-view')!;
    expect([...root.children].map((c) => (c as HTMLElement).dataset.testid)).toEqual(blocks);
  });

  it('fetches anew at each visit; the answer of a visit already left never shows', async () => {
    const first = deferred<unknown>();
    const second = deferred<unknown>();
    const w1 = drawView(<HomeView />, { answer: () => first.promise });
    expect(w1.bridge.fetchJson).toHaveBeenCalledTimes(1);
    w1.unmount();
    const w2 = (world = drawView(<HomeView />, { answer: () => second.promise }));
    expect(w2.bridge.fetchJson).toHaveBeenCalledTimes(1);
    await act(async () => {
      first.resolve({ notices: [{ text: 'late', active: true }] });
      await flush();
    });
    expect(w2.$('notices')).toBeNull();
    await act(async () => {
      second.resolve(DOCUMENT);
      await flush();
    });
    expect(w2.$('notices')!.textContent).toContain('First notice');
    expect(w2.mount.textContent).not.toContain('late');
  });

  it('writes the active notices twice in the strip', async () => {
    const w = await home();
    expect(w.$('notices')!.textContent).toBe(`First notice${'\u00a0'.repeat(6)}First notice`);
    expect(w.$('notices')!.textContent).not.toContain('Hidden');
  });
});

describe('now-playing panel', () => {
  it('says a lost stream above the play button, and nothing while all is well', async () => {
    const w = await home({ answer: null, player: { nowPlaying: record() } });
    expect(w.$('np-notice')).toBeNull();
    w.setPlayer({ error: 'Stream connection failed. Please try again.' });
    expect(w.$('np-notice')!.textContent).toBe('Stream connection lost. Press play to try again.');
    expect(w.$('np-notice')!.nextElementSibling).toBe(w.$('play-live'));
    w.setPlayer({ error: null });
    expect(w.$('np-notice')).toBeNull();
  });

  it('says when the song shown may be out of date, and no more once it is not', async () => {
    const w = await home({ answer: null, player: { nowPlaying: record() } });
    expect(w.$('np-stale')).toBeNull();
    w.setPlayer({ nowPlayingStale: true });
    expect(w.$('np-stale')!.textContent).toBe('Song information may be out of date.');
    expect(w.$('np-title')!.textContent).toBe('On Air');
    w.setPlayer({ nowPlayingStale: false });
    expect(w.$('np-stale')).toBeNull();
  });

  it('shows the station before the first record, and the record once it arrives', async () => {
    const w = await home({ answer: null });
    expect(w.$('np-title')!.textContent).toBe('Parunel FM');
    expect(w.$('np-artist')!.textContent).toBe('Velasondra - Memorial Radio Station');
    expect(w.$('np-album')).toBeNull();
    expect(w.$('station-art')!.textContent).toBe('Lumra FM');
    w.setPlayer({ nowPlaying: record({ album: 'Dawn', artUrl: 'http://np.png', listeners: 42 }) });
    expect(w.$('np-title')!.textContent).toBe('On Air');
    expect(w.$('np-artist')!.textContent).toBe('Someone');
    expect(w.$('np-album')!.textContent).toBe('Dawn');
    expect(w.$('station-art')).toBeNull();
    expect(w.$('now-playing-art')!.querySelector('img')!.alt).toBe('On Air');
    w.setPlayer({ nowPlaying: record({ title: '', artist: '' }) });
    expect(w.$('np-title')!.textContent).toBe('Parunel FM');
  });

  it.each([
    [0, ['24/7 Streaming', 'Buddhist Regional']],
    [1, ['1 listener', '24/7 Streaming', 'Buddhist Regional']],
    [42, ['42 listeners', '24/7 Streaming', 'Buddhist Regional']],
  ])('with %i listeners shows the chips %j', async (listeners, chips) => {
    const w = await home({ answer: null, player: { nowPlaying: record({ listeners }) } });
    expect(texts(w.$$('chip'))).toEqual(chips);
  });

  it.each([
    [false, 'Play Live', false],
    [true, 'Pause Stream', true],
  ])('playing %s: button %s, glow and pill %s', async (isPlaying, label, decorated) => {
    const w = await home({ answer: null, player: { isPlaying } });
    expect(w.$('play-live')!.textContent).toBe(label);
    expect(w.$('art-glow') !== null).toBe(decorated);
    expect(w.$('playing-pill')?.textContent ?? null).toBe(decorated ? 'Playing' : null);
    click(w.$('play-live'));
    expect(w.togglePlay).toHaveBeenCalledTimes(1);
  });

  it('refuses clicks while a start is under way', async () => {
    const w = await home({ answer: null, player: { isLoading: true } });
    expect(w.$('play-live')!.getAttribute('aria-disabled')).toBe('true');
    click(w.$('play-live'));
    expect(w.togglePlay).not.toHaveBeenCalled();
  });
});

describe('carousel', () => {
  it('advances every 5000 ms and wraps; arrows and dots move without restarting the timer', async () => {
    vi.useFakeTimers();
    const w = await home();
    expect(shownSlide(w)).toBe(0);
    act(() => void vi.advanceTimersByTime(4999));
    expect(shownSlide(w)).toBe(0);
    act(() => void vi.advanceTimersByTime(1));
    expect(shownSlide(w)).toBe(1);
    act(() => void vi.advanceTimersByTime(3000));
    click(w.$('carousel-next'));
    expect(shownSlide(w)).toBe(2);
    act(() => void vi.advanceTimersByTime(2000)); // the original beat: 10000 ms since the start
    expect(shownSlide(w)).toBe(0);
    click(w.$('carousel-previous'));
    expect(shownSlide(w)).toBe(2);
    click(w.$('carousel-next'));
    expect(shownSlide(w)).toBe(0);
    click(w.$$('carousel-dot')[1]);
    expect(shownSlide(w)).toBe(1);
    expect(w.$$('carousel-dot').map((d) => d.style.width)).toEqual(['6px', '16px', '6px']);
  });

  it('with a single item shows no arrows or dots and never moves', async () => {
    vi.useFakeTimers();
    const w = await home({ answer: { banners: [DOCUMENT.banners[0]] } });
    expect(w.$$('slide')).toHaveLength(1);
    expect(w.$('carousel-next')).toBeNull();
    expect(w.$$('carousel-dot')).toHaveLength(0);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('brings the position back into range when the list shrinks, and restarts its timer', async () => {
    vi.useFakeTimers();
    const six = [1, 2, 3, 4, 5, 6].map((n) => track(n));
    const w = await home({
      answer: { banners: [DOCUMENT.banners[0]] },
      storage: { lumrafm_carousel_mode: 'recent-with-ads' },
      player: { history: six },
    });
    expect(w.$$('slide')).toHaveLength(5); // banner + four history pictures
    click(w.$('carousel-previous'));
    expect(shownSlide(w)).toBe(4);
    act(() => void vi.advanceTimersByTime(3000));
    w.setPlayer({ history: [track(1), track(2)] });
    expect(w.$$('slide')).toHaveLength(3);
    expect(shownSlide(w)).toBe(1); // 4 wrapped round three items
    act(() => void vi.advanceTimersByTime(2000));
    expect(shownSlide(w)).toBe(1);
    act(() => void vi.advanceTimersByTime(3000));
    expect(shownSlide(w)).toBe(2);
  });

  it('stands still while the window is hidden and goes on when it shows again', async () => {
    vi.useFakeTimers();
    const w = await home();
    act(() => w.stores.presence.getState().apply({ main: false }, 'main'));
    act(() => void vi.advanceTimersByTime(20000));
    expect(shownSlide(w)).toBe(0);
    act(() => w.stores.presence.getState().apply({ main: true }, 'main'));
    act(() => void vi.advanceTimersByTime(5000));
    expect(shownSlide(w)).toBe(1);
  });

  it('lets only promotions with a link open it, from the shown slide', async () => {
    const w = await home();
    const slides = w.$$('slide');
    expect(slides.map((s) => s.querySelector('[data-testid="slide-link"]') !== null)).toEqual([true, false, true]);
    expect(slides.map((s) => s.hasAttribute('inert'))).toEqual([false, true, true]);
    click(slides[0].querySelector<HTMLElement>('[data-testid="slide-link"]'));
    expect(w.bridge.openExternal).toHaveBeenCalledWith('http://l/b1');
  });
});

describe('ad cards and recent strip', () => {
  it('gives each ad its button only with a link, "Learn More" when the label is empty', async () => {
    const w = await home();
    const cards = w.$$('ad-card');
    expect(cards.map((c) => c.querySelector('[data-testid="ad-button"]')?.textContent ?? null)).toEqual([
      'Give',
      null,
      'Learn More',
    ]);
    expect(cards.map((c) => c.querySelector('img') !== null)).toEqual([true, false, false]);
    click(cards[2].querySelector<HTMLElement>('[data-testid="ad-button"]'));
    expect(w.bridge.openExternal).toHaveBeenCalledWith('http://l/a3');
  });

  it('shows the first eight history items, a gradient tile for those without art', async () => {
    const history = [track(1, ''), ...[2, 3, 4, 5, 6, 7, 8, 9, 10].map((n) => track(n))];
    const w = await home({ answer: null, storage: { lumrafm_carousel_mode: 'recent-with-ads' }, player: { history } });
    const chips = w.$$('recent-chip');
    expect(chips).toHaveLength(8);
    expect(chips[7].textContent).toBe('Song 8Artist 810:08:00');
    expect(chips[0].querySelector('[data-testid="art-placeholder"]')).not.toBeNull();
    expect(chips[1].querySelector('[data-testid="art-placeholder"]')).toBeNull();
  });
});
