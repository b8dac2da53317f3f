import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render, type VNode } from 'preact';
import { act } from 'preact/test-utils';
import { NowPlayingArt } from '../src/views/home/NowPlayingArt';
import { RecentChip } from '../src/views/home/RecentChip';
import { HistoryRow } from '../src/views/history/HistoryRow';
import { ArtTile } from '../src/views/main/ArtTile';
import { MiniArt } from '../src/views/mini/MiniPlayer';
import { HOSTING_BADGE_IMAGE, HostingBadge } from '../src/views/settings/HostingBadge';
import { track } from './stationViews.harness';

let mount: HTMLElement;

beforeEach(() => {
  // No observer: the lazy pictures take their source at once.
  vi.stubGlobal('IntersectionObserver', undefined);
  mount = document.createElement('div');
  document.body.append(mount);
});

afterEach(() => {
  act(() => render(null, mount));
  mount.remove();
  vi.unstubAllGlobals();
});

const ART = 'http://art.test/broken.png';
const picture = (src: string) => [...mount.querySelectorAll('img')].find((i) => i.getAttribute('src') === src);
const hasPlaceholder = () => mount.querySelector('[data-testid="art-placeholder"]') !== null;
// The gradient is the theme's station-gradient class; the emblem stands on it.
const gradient = () =>
  mount.querySelector('[data-testid="mini-art-fallback"].station-gradient img[src="./assets/icon.png"]') !== null;

describe('a picture that fails to load', () => {
  it.each<[string, () => VNode, string, () => boolean]>([
    [
      'the player bar tile: the gradient with its radio',
      () => <ArtTile artUrl={ART} isPlaying={false} />,
      ART,
      hasPlaceholder,
    ],
    ['a history row: the placeholder', () => <HistoryRow track={track(1, ART)} number={1} />, ART, hasPlaceholder],
    ['a recent chip: the placeholder', () => <RecentChip track={track(1, ART)} />, ART, hasPlaceholder],
    [
      'the now-playing cover: the station art',
      () => <NowPlayingArt artUrl={ART} title="Song" isPlaying={false} />,
      ART,
      () => mount.querySelector('[data-testid="station-art"]') !== null,
    ],
    ['the mini player cover: the gradient with the emblem', () => <MiniArt artUrl={ART} />, ART, gradient],
    [
      'the hosting badge: nothing at all',
      () => <HostingBadge />,
      HOSTING_BADGE_IMAGE,
      () => mount.querySelector('[data-testid="hosting-badge"]') === null,
    ],
  ])('%s instead of a broken picture', (_name, view, src, fallback) => {
    act(() => render(view(), mount));
    const img = picture(src);
    expect(img).toBeDefined();
    expect(fallback()).toBe(false);
    act(() => void img!.dispatchEvent(new Event('error')));
    expect(picture(src)).toBeUndefined();
    expect(fallback()).toBe(true);
  });

  it('a new address is tried again', () => {
    act(() => render(<ArtTile artUrl={ART} isPlaying={false} />, mount));
    act(() => void picture(ART)!.dispatchEvent(new Event('error')));
    act(() => render(<ArtTile artUrl="http://art.test/next.png" isPlaying={false} />, mount));
    expect(picture('http://art.test/next.png')).toBeDefined();
    expect(hasPlaceholder()).toBe(false);
  });
});
