import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'preact/test-utils';
import {
  artistText,
  percentText,
  playIcon,
  shownVolume,
  speakerIcon,
  titleText,
} from '../src/views/main/playerBarRules';
import { sleepPillText } from '../src/views/main/Sidebar';
import { viewOf } from '../src/views/main/tabs';
import type { NowPlaying } from '../src/stores/nowPlaying';
import { flush } from './fakes';
import { drawApp, type AppWorld } from './appHarness';

let world: AppWorld | null = null;
const draw = (...args: Parameters<typeof drawApp>) => (world = drawApp(...args));
const click = (el: HTMLElement | null) => act(() => el!.click());

beforeEach(() => {
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});
afterEach(() => {
  world?.unmount();
  world = null;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const record = (patch: Partial<NowPlaying> = {}): NowPlaying => ({
  title: 'Song',
  artist: 'Singer',
  album: '',
  artUrl: '',
  isLive: false,
  listeners: 0,
  stationName: 'Lumra FM',
  ...patch,
});

describe('player bar rules', () => {
  it.each([
    ['no record', null, 'Lumra FM', 'Velasondra - Memorial Radio Station'],
    ['empty texts', record({ title: '', artist: '' }), 'Lumra FM', 'Velasondra - Memorial Radio Station'],
    ['a record', record(), 'Song', 'Singer'],
  ])('title and artist with %s', (_n, r, title, artist) => {
    expect(titleText(r)).toBe(title);
    expect(artistText(r)).toBe(artist);
  });

  it.each([
    [0, false, 'muted', 0, '0%'],
    [0.49, false, 'low', 0.49, '49%'],
    [0.5, false, 'high', 0.5, '50%'],
    [1, false, 'high', 1, '100%'],
    [0.8, true, 'muted', 0, '0%'],
    [0.005, false, 'low', 0.005, '1%'],
  ])('volume %s, muted %s: speaker %s, shown %s, %s', (volume, muted, speaker, shown, percent) => {
    expect(speakerIcon(volume, muted)).toBe(speaker);
    expect(shownVolume(volume, muted)).toBe(shown);
    expect(percentText(shownVolume(volume, muted))).toBe(percent);
  });

  it.each([
    [{ isLoading: true, isBuffering: false, isPlaying: true }, 'loader'],
    [{ isLoading: false, isBuffering: true, isPlaying: true }, 'loader'],
    [{ isLoading: false, isBuffering: false, isPlaying: true }, 'pause'],
    [{ isLoading: false, isBuffering: false, isPlaying: false }, 'play'],
  ])('%j shows %s', (state, icon) => expect(playIcon(state)).toBe(icon));

  it.each([
    [3600, '60m'],
    [119, '1m'],
    [60, '1m'],
    [59, '0m'],
    [0, '0m'],
  ])('sleep pill for %i s reads %s', (seconds, text) => expect(sleepPillText(seconds)).toBe(text));

  it.each([
    ['home', 'home'],
    ['settings', 'settings'],
    ['unknown', 'home'],
    ['', 'home'],
  ])('tab id %j shows the %s view', (tab, view) => expect(viewOf(tab)).toBe(view));
});

describe('title bar', () => {
  it('on linux: caption at the left, three labelled controls at the right doing their window operations', async () => {
    const { host, $ } = draw('');
    await act(flush);
    act(() => world!.stores.ui.getState().setActiveTab('schedule')); // any redraw reads the settled value
    expect($('caption')!.textContent).toBe('Lumra FM - linux');
    expect($('mac-controls')).toBeNull();
    const buttons = [...$('window-controls')!.querySelectorAll('button')];
    expect(buttons.map((b) => b.title)).toEqual(['Minimize', 'Maximize', 'Close']);
    host.calls.length = 0;
    for (const b of buttons) act(() => b.click());
    await flush();
    expect(host.callNames()).toEqual(['window.minimize', 'window.is_maximized', 'window.close', 'window.maximize']);
    host.replies.set('window.is_maximized', true);
    host.calls.length = 0;
    click(buttons[1]);
    await flush();
    expect(host.callNames()).toEqual(['window.is_maximized', 'window.unmaximize']);
  });

  it('on darwin: three coloured dots at the left in the order close, minimize, maximize', async () => {
    const { $ } = draw('', { platform: 'darwin' });
    await act(flush);
    act(() => world!.stores.ui.getState().toggleTheme());
    const dots = [...$('mac-controls')!.querySelectorAll('button')];
    expect(dots.map((b) => b.getAttribute('aria-label'))).toEqual(['Close', 'Minimize', 'Maximize']);
    expect(dots.every((b) => !b.title)).toBe(true);
    expect($('window-controls')).toBeNull();
    expect($('caption')!.textContent).toBe('Lumra FM - darwin');
  });

  it('reads "linux" until the platform is settled and the bar is drawn again', () => {
    const { $ } = draw('', { platform: 'win32' });
    expect($('caption')!.textContent).toBe('Lumra FM - linux');
  });

  it('tints with the theme and is the window drag region', async () => {
    const { $, stores } = draw('');
    expect($('title-bar')!.hasAttribute('data-drag-region')).toBe(true);
    expect($('title-bar')!.style.background).toBe('rgba(10, 6, 16, 0.8)');
    act(() => stores.ui.getState().toggleTheme());
    expect($('title-bar')!.style.background).toBe('rgba(245, 240, 235, 0.9)');
  });
});

describe('sidebar', () => {
  it('switches tabs, highlighting the active one and building its view anew', async () => {
    const { $, mount, stores } = draw('');
    await act(flush);
    expect($('tab-home')!.style.color).toBe('var(--saffron)');
    expect($('live-dot')).not.toBeNull();
    click($('tab-history'));
    expect(stores.ui.getState().activeTab).toBe('history');
    expect($('tab-history')!.style.color).toBe('var(--saffron)');
    expect($('tab-home')!.style.color).toBe('var(--text-secondary)');
    expect(mount.querySelector('[data-testid="content"]')!.textContent).toContain('History');
  });

  it('shows the sleep pill in whole minutes, "0m" in the last minute, and drops it when the timer ends', async () => {
    vi.useFakeTimers();
    const { $, h, stores } = draw('');
    await act(flush);
    expect($('sleep-pill')).toBeNull();
    act(() => h.player.getState().setSleepTimer(1));
    expect($('sleep-pill')!.textContent).toBe('1m');
    expect($('sleep-timer')!.style.color).toBe('var(--gold)');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(2000);
    });
    expect($('sleep-pill')!.textContent).toBe('0m');
    act(() => h.player.getState().cancelSleepTimer());
    expect($('sleep-pill')).toBeNull();
    expect($('sleep-timer')!.style.color).toBe('var(--text-secondary)');
    click($('sleep-timer'));
    expect(stores.ui.getState().showSleepModal).toBe(true);
  });

  it('"Do Not Disturb" toggles its highlight; "Mini Player" opens the mini window', async () => {
    const { $, host, h } = draw('');
    await act(flush);
    click($('dnd'));
    expect(h.player.getState().dndMode).toBe(true);
    expect($('dnd')!.style.color).toBe('var(--maroon-text)');
    click($('open-mini'));
    expect(host.callNames()).toContain('create_mini_player');
  });

  it('the theme switch moves its knob and changes its word and icon colour', async () => {
    const { $ } = draw('');
    expect($('theme-switch')!.textContent).toBe('Dark');
    expect($('theme-knob')!.style.left).toBe('20px');
    click($('theme-switch'));
    expect($('theme-switch')!.textContent).toBe('Light');
    expect($('theme-knob')!.style.left).toBe('2px');
    expect($('theme-track')!.style.background).toBe('rgba(0, 0, 0, 0.15)');
    expect(document.documentElement.classList.contains('theme-light')).toBe(true);
  });

  it('the social buttons open the built-in station links in the default browser', async () => {
    const { $, host } = draw('');
    click($('social-Facebook'));
    await flush();
    expect(host.calls.at(-1)).toEqual({
      name: 'opener.open_url',
      args: { url: 'https://www.facebook.com/lumrafm' },
    });
  });
});

describe('player bar', () => {
  it.each([
    [
      'a drop with reconnect off',
      { error: 'Stream connection failed. Please try again.' },
      'lost',
      'Stream lost. Press play to try again.',
    ],
    [
      'tries spent or a refused start',
      { error: 'Could not play stream. Check your connection.' },
      'unreachable',
      'Stream unreachable. Press play to try again.',
    ],
    ['a try under way', { reconnectAt: 0 }, 'reconnecting', 'Stream lost. Reconnecting…'],
  ])('%s: one line says why, in place of the live row', (_, state, notice, line) => {
    const { $, h } = draw('');
    act(() => h.player.setState({ nowPlaying: record(), ...state }));
    expect($('bar-notice')!.dataset.notice).toBe(notice);
    expect($('bar-notice')!.textContent).toBe(line);
    expect($('live-row')).toBeNull();
    expect($('track-title')!.textContent).toBe('Song');
    act(() => h.player.setState({ error: null, reconnectAt: null }));
    expect($('bar-notice')).toBeNull();
    expect($('live-row')).not.toBeNull();
  });

  it('counts down to the next try', async () => {
    vi.useFakeTimers();
    try {
      const { $, h } = draw('');
      act(() => h.player.setState({ reconnectAt: Date.now() + 8000 }));
      expect($('bar-notice')!.textContent).toBe('Stream lost. Reconnecting in\u00a08\u00a0s…');
      await act(async () => {
        await vi.advanceTimersByTimeAsync(3000);
      });
      expect($('bar-notice')!.textContent).toBe('Stream lost. Reconnecting in\u00a05\u00a0s…');
      await act(async () => {
        await vi.advanceTimersByTimeAsync(5000);
      });
      expect($('bar-notice')!.textContent).toBe('Stream lost. Reconnecting…');
    } finally {
      vi.useRealTimers();
    }
  });

  it('before any now-playing record: the station texts, the placeholder tile, no live row', () => {
    const { $ } = draw('');
    expect($('track-title')!.textContent).toBe('Lumra FM');
    expect($('track-artist')!.textContent).toBe('Velasondra - Memorial Radio Station');
    expect($('art-placeholder')).not.toBeNull();
    expect($('live-row')).toBeNull();
  });

  it.each([
    [0, false],
    [12, true],
  ])('with %i listeners the count is shown: %s; "Live" always', (listeners, shown) => {
    const { $, h } = draw('');
    act(() => h.player.setState({ nowPlaying: record({ listeners, artUrl: 'http://x/a.png' }) }));
    expect($('live-row')!.textContent).toContain('Live');
    expect($('listeners') !== null).toBe(shown);
    expect($('art')!.getAttribute('src')).toBe('http://x/a.png');
  });

  it('while muted the slider and percentage show 0; moving it sets a number and ends the mute', () => {
    const { $, h } = draw('');
    act(() => h.player.getState().setVolume(0.6));
    act(() => h.player.getState().toggleMute());
    const slider = $('volume') as HTMLInputElement;
    expect(slider.value).toBe('0');
    expect($('volume-percent')!.textContent).toBe('0%');
    expect($('mute')!.dataset.icon).toBe('muted');
    const setVolume = vi.spyOn(h.player.getState(), 'setVolume');
    act(() => {
      slider.value = '0.35';
      slider.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(setVolume).toHaveBeenCalledWith(0.35);
  });

  it('the play button refuses presses while loading, keeping the focus, and shows the playing bars while playing', () => {
    const { $, h } = draw('');
    const togglePlay = vi.spyOn(h.player.getState(), 'togglePlay');
    act(() => h.player.setState({ isLoading: true }));
    expect($('play')!.getAttribute('aria-disabled')).toBe('true');
    expect($('play')!.style.opacity).toBe('0.7');
    $('play')!.focus();
    act(() => $('play')!.click());
    expect(togglePlay).not.toHaveBeenCalled();
    expect(document.activeElement).toBe($('play'));
    act(() => h.player.setState({ isLoading: false, isBuffering: true, isPlaying: true }));
    expect($('play')!.getAttribute('aria-disabled')).toBe('false');
    expect($('play')!.dataset.icon).toBe('loader');
    expect($('playing-bars')).not.toBeNull();
  });
});
