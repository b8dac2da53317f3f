import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'preact/test-utils';
import { createBridge } from '../src/bridge/bridge';
import { CONTACT, STATION_LINKS, UPDATE_CHECK_URL } from '../src/config/builtins';
import { DEV_UNLOCK_TAPS } from '../src/stores/uiStore';
import { SettingsView } from '../src/views/settings/SettingsView';
import { clearPageStorage } from '../src/views/settings/clearStorage';
import { platformName } from '../src/views/settings/platformName';
import { unlockHint } from '../src/views/settings/unlockHint';
import { FakeHost, deferred, flush, noHostBridge } from './fakes';
import { mountView, type ViewOptions } from './viewHarness';

const NO_UPDATE = JSON.stringify({ data: { update_available: false } });
const OFFER = {
  update_available: true,
  current_version: '1.0.0',
  latest_version: '1.1.0',
  changelog: { features: ['Faster start-up', 'A new visualizer style'] },
  download_url: 'https://lumrafm.org/downloads/lumra-fm-1.1.0.deb',
};

let fetchMock: ReturnType<typeof vi.fn>;
let views: Array<ReturnType<typeof mountView>> = [];

beforeEach(() => {
  fetchMock = vi.fn(async () => new Response(NO_UPDATE));
  vi.stubGlobal('fetch', fetchMock);
  window.localStorage.clear();
});

afterEach(() => {
  for (const v of views) v.unmount();
  views = [];
  vi.unstubAllGlobals();
});

async function settings(options: ViewOptions = {}) {
  const view = mountView(() => <SettingsView />, options);
  views.push(view);
  await act(() => flush(10));
  return view;
}

function hostWith(replies: Record<string, unknown>) {
  const host = new FakeHost('main');
  for (const [name, value] of Object.entries(replies)) host.replies.set(name, value);
  return { host, bridge: createBridge({ host: () => host, userAgent: () => '' }) };
}

const switchOf = (view: Awaited<ReturnType<typeof settings>>) => view.all('[role="switch"]')[0];
const isOn = (view: Awaited<ReturnType<typeof settings>>) => switchOf(view).getAttribute('aria-checked') === 'true';

describe('"Start with System"', () => {
  it.each([
    ['an enabled entry', { 'autostart.is_enabled': true }, true],
    ['no entry', { 'autostart.is_enabled': false }, false],
    ['a failing query', { 'autostart.is_enabled': new Error('no folder') }, false],
  ])('shows %s as the host reports it', async (_, replies, on) => {
    expect(isOn(await settings({ bridge: hostWith(replies).bridge }))).toBe(on);
  });

  it.each([
    ['the host makes the change', null, true],
    ['the host refuses', new Error('read-only folder'), false],
  ])('takes the new state only when %s', async (_, answer, on) => {
    const { host, bridge } = hostWith({ 'autostart.is_enabled': false, 'autostart.enable': answer });
    const view = await settings({ bridge });
    view.click(switchOf(view));
    await act(() => flush());
    expect(host.callNames()).toContain('autostart.enable');
    expect(isOn(view)).toBe(on);
  });

  it('turns off through the host and reads the state again at every visit', async () => {
    const { host, bridge } = hostWith({ 'autostart.is_enabled': true, 'autostart.disable': null });
    const view = await settings({ bridge });
    view.click(switchOf(view));
    await act(() => flush());
    expect(isOn(view)).toBe(false);
    host.replies.set('autostart.is_enabled', true);
    view.remount();
    await act(() => flush());
    expect(isOn(view)).toBe(true);
    expect(host.callNames().filter((n) => n === 'autostart.is_enabled')).toHaveLength(2);
  });

  it('without a host stays off and clicks change nothing', async () => {
    const view = await settings({ bridge: noHostBridge() });
    view.click(switchOf(view));
    await act(() => flush());
    expect(isOn(view)).toBe(false);
  });

  it('ignores an answer that arrives after the view is gone', async () => {
    const pending = deferred<boolean>();
    const { bridge } = hostWith({ 'autostart.is_enabled': () => pending.promise });
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const view = await settings({ bridge });
    view.unmount();
    views = [];
    pending.resolve(true);
    await flush();
    expect(errors).not.toHaveBeenCalled();
  });
});

describe('"Reconnect automatically"', () => {
  const reconnectSwitch = (view: Awaited<ReturnType<typeof settings>>) =>
    view.mount.querySelector<HTMLElement>('[role="switch"][aria-label="Reconnect automatically"]')!;

  it('sits in the System section with its description, on by default', async () => {
    const view = await settings();
    const row = reconnectSwitch(view).parentElement!;
    expect(row.textContent).toContain('Reconnect automatically');
    expect(row.textContent).toContain('Resume the stream after a dropped connection');
    expect(reconnectSwitch(view).getAttribute('aria-checked')).toBe('true');
  });

  it("switches the player's setting and stores it, and keeps a stored off", async () => {
    const view = await settings();
    view.click(reconnectSwitch(view));
    expect(view.player.getState().autoReconnect).toBe(false);
    expect(view.playerStorage.getItem('lumrafm_auto_reconnect')).toBe('0');
    expect(reconnectSwitch(view).getAttribute('aria-checked')).toBe('false');
    view.click(reconnectSwitch(view));
    expect(view.player.getState().autoReconnect).toBe(true);
    expect(view.playerStorage.getItem('lumrafm_auto_reconnect')).toBe('1');

    const stored = await settings({ playerStorage: { lumrafm_auto_reconnect: '0' } });
    expect(reconnectSwitch(stored).getAttribute('aria-checked')).toBe('false');
  });
});

describe('"Song notifications"', () => {
  const noticeSwitch = (view: Awaited<ReturnType<typeof settings>>) =>
    view.mount.querySelector<HTMLElement>('[role="switch"][aria-label="Song notifications"]')!;

  it('sits in the System section with its description, on by default', async () => {
    const view = await settings();
    const row = noticeSwitch(view).parentElement!;
    expect(row.textContent).toContain('Song notifications');
    expect(row.textContent).toContain('Show each new song on the desktop while the player is in the background');
    expect(noticeSwitch(view).getAttribute('aria-checked')).toBe('true');
  });

  it('switches the preference and stores it, and shows a stored one', async () => {
    const view = await settings();
    view.click(noticeSwitch(view));
    expect(view.ui.getState().songNotifications).toBe(false);
    expect(view.uiStorage.getItem('lumrafm_song_notifications')).toBe('0');
    expect(noticeSwitch(view).getAttribute('aria-checked')).toBe('false');
    view.click(noticeSwitch(view));
    expect(view.ui.getState().songNotifications).toBe(true);
    expect(view.uiStorage.getItem('lumrafm_song_notifications')).toBeNull();

    const stored = await settings({ storage: { lumrafm_song_notifications: '0' } });
    expect(noticeSwitch(stored).getAttribute('aria-checked')).toBe('false');
  });
});

describe('"Clear"', () => {
  it('empties the whole local storage and changes nothing on screen', async () => {
    const keys = { lumrafm_theme: 'light', lumrafm_volume: '0.2', lumrafm_dev_unlocked: '1', other: 'x' };
    for (const [k, v] of Object.entries(keys)) window.localStorage.setItem(k, v);
    const view = await settings({ storage: keys });
    const before = view.mount.innerHTML;
    view.click(view.byText('Clear'));
    expect(window.localStorage.length).toBe(0);
    expect(view.ui.getState()).toMatchObject({ theme: 'light', devModeUnlocked: true });
    expect(view.mount.innerHTML).toBe(before);
  });

  it.each([
    [
      'a storage that refuses',
      () =>
        ({
          clear: () => {
            throw new Error('quota');
          },
        }) as unknown as Storage,
    ],
    [
      'storage that cannot be reached',
      () => {
        throw new Error('SecurityError');
      },
    ],
    ['no storage', () => null],
  ])('survives %s', (_, source) => {
    expect(() => clearPageStorage(source)).not.toThrow();
  });
});

describe('unlock gesture', () => {
  it.each([
    [0, null],
    [1, '(6 taps to unlock)'],
    [2, '(5 taps to unlock)'],
    [3, '(4 taps to unlock)'],
    [4, '(3 taps to unlock)'],
    [5, '(2 taps to unlock)'],
    [6, '(1 tap to unlock)'],
  ])('after %i of 7 taps the hint reads %j', (taps, hint) => {
    expect(unlockHint(taps, 7)).toBe(hint);
  });

  it('unlocks on the last tap, shows the options, and hides them again', async () => {
    const view = await settings();
    const version = () => view.all('[data-testid="version-tap"]')[0];
    const devShown = () => view.all('section[aria-label="Developer Options"]').length === 1;
    expect(version().textContent).toBe('Version 1.0.0');
    for (let i = 1; i < DEV_UNLOCK_TAPS; i++) view.click(version());
    expect(version().textContent).toBe('Version 1.0.0(1 tap to unlock)');
    expect(devShown()).toBe(false);

    view.click(version());
    expect(version().textContent).toBe('\u2699 Version 1.0.0 \u00b7 Dev mode active');
    expect(devShown()).toBe(true);
    view.click(version());
    expect(view.ui.getState().devTapCount).toBe(0);

    view.click(view.byText('Hide developer options'));
    expect(devShown()).toBe(false);
    expect(version().textContent).toBe('Version 1.0.0');
  });
});

describe('developer options', () => {
  const unlocked = (extra: Record<string, string>) => settings({ storage: { lumrafm_dev_unlocked: '1', ...extra } });
  const group = (view: Awaited<ReturnType<typeof settings>>, name: string) => {
    const el = view.all(`[role="group"][aria-label="${name}"]`)[0];
    const cards = [...el.querySelectorAll('button')];
    return {
      labels: cards.map((c) => c.querySelector('.font-semibold')!.textContent),
      active: cards
        .filter((c) => c.getAttribute('aria-pressed') === 'true')
        .map((c) => c.querySelector('.font-semibold')!.textContent),
      pill: el.querySelector('[data-testid="active-pill"]')!.textContent,
      cards,
    };
  };

  it.each([
    ['bars', ['Classic Bars'], 'Classic Bars'],
    ['smooth', ['Smooth Curve'], 'Smooth Curve'],
    ['circles', ['Circles'], 'Circles'],
    ['waveform', ['Waveform'], 'Waveform'],
    ['sparkles', [], 'Waveform'],
  ])('visualizer style %j: active card %j, pill %j', async (style, active, pill) => {
    const g = group(await unlocked({ lumrafm_visualizer_style: style }), 'Visualizer Style');
    expect(g.labels).toEqual(['Classic Bars', 'Smooth Curve', 'Circles', 'Waveform']);
    expect(g.active).toEqual(active);
    expect(g.pill).toBe(pill);
  });

  it.each([
    ['ads-only', ['Ads Only'], 'Ads Only'],
    ['recent-with-ads', ['Recent + Ads'], 'Recent + Ads'],
    ['everything', [], 'Recent + Ads'],
  ])('carousel mode %j: active card %j, pill %j', async (mode, active, pill) => {
    const g = group(await unlocked({ lumrafm_carousel_mode: mode }), 'Home Carousel Mode');
    expect(g.labels).toEqual(['Recent + Ads', 'Ads Only']);
    expect(g.active).toEqual(active);
    expect(g.pill).toBe(pill);
  });

  it('a card click sets and stores the preference, which outlives hiding the options', async () => {
    const view = await unlocked({});
    view.click(group(view, 'Visualizer Style').cards[2]);
    view.click(group(view, 'Home Carousel Mode').cards[0]);
    expect(group(view, 'Visualizer Style').pill).toBe('Circles');
    view.click(view.byText('Hide developer options'));
    expect(view.ui.getState()).toMatchObject({ visualizerStyle: 'circles', carouselMode: 'recent-with-ads' });
  });

  it('sit between "Social" and the About card', async () => {
    const view = await unlocked({});
    const order = view
      .all('h2, section[aria-label="Developer Options"], [data-testid="version-tap"]')
      .map((el) => el.getAttribute('aria-label') ?? el.textContent);
    expect(order.slice(-3)).toEqual(['Social', 'Developer Options', '\u2699 Version 1.0.0 \u00b7 Dev mode active']);
  });
});

describe('contact, social and about', () => {
  it('shows the four contact cards, two of them phones', async () => {
    const view = await settings();
    const grid = view.byText('Contact', 'h2')!.nextElementSibling!;
    const cards = [...grid.children].map((c) => [...c.querySelectorAll('.min-w-0 > div')].map((d) => d.textContent));
    expect(cards).toEqual([
      ['Address', CONTACT.address],
      ['Phone', CONTACT.phone],
      ['Phone', CONTACT.phone2],
      ['Email', CONTACT.email],
    ]);
    expect(grid.className).toContain('sm:grid-cols-2');
  });

  it('opens each social link in the default browser through the host', async () => {
    const { host, bridge } = hostWith({ 'autostart.is_enabled': false, 'opener.open_url': null });
    const view = await settings({ bridge });
    const row = view.byText('Social', 'h2')!.nextElementSibling!;
    const buttons = [...row.querySelectorAll('button')];
    expect(buttons.map((b) => b.textContent)).toEqual(['Website', 'Facebook', 'Instagram', 'Android App', 'Hosting']);
    for (const b of buttons) view.click(b);
    expect(host.calls.filter((c) => c.name === 'opener.open_url').map((c) => c.args?.url)).toEqual([
      STATION_LINKS.website,
      STATION_LINKS.facebook,
      STATION_LINKS.instagram,
      STATION_LINKS.googlePlay,
      STATION_LINKS.hosting,
    ]);
  });

  it('links the hosting badge, as a new-window link, to the same referral page', async () => {
    const view = await settings();
    const img = view.all('img[alt="DigitalOcean Referral Badge"]')[0];
    const link = img.closest('a')!;
    expect(link.getAttribute('href')).toBe(STATION_LINKS.hosting);
    expect(link.target).toBe('_blank');
    expect(STATION_LINKS.hosting).toMatch(/^https:\/\/m\.do\.co\/c\//);
  });

  it.each([
    ['win32', 'Windows'],
    ['darwin', 'macOS'],
    ['linux', 'Linux'],
    ['freebsd', 'Linux'],
  ])('names the platform %s as %s', (platform, name) => {
    expect(platformName(platform)).toBe(name);
  });

  it('ends the About card with the version line and checks for an update as this platform', async () => {
    const view = await settings();
    expect(view.all('[data-testid="version-line"]')[0].textContent).toBe('Version 1.0.0 (Linux)');
    expect(fetchMock).toHaveBeenCalledWith(`${UPDATE_CHECK_URL}?current_version=1.0.0&device=linux`);
    expect(view.mount.textContent).toContain('continuous live broadcasts from Kandy, Sri Lanka.');
  });
});

describe('update dialog', () => {
  const offering = (record: object = OFFER) =>
    fetchMock.mockImplementation(async () => new Response(JSON.stringify({ data: record })));
  const dialog = () => document.querySelector<HTMLElement>('[role="dialog"][aria-label="New Version Available"]');
  const scheme = (dark: boolean) =>
    vi.stubGlobal('matchMedia', (query: string) => ({ matches: dark && query === '(prefers-color-scheme: dark)' }));

  it.each([
    [true, 'rgb(30, 30, 30)', 'rgb(255, 255, 255)', 'bg-[#333]'],
    [false, 'rgb(255, 255, 255)', 'rgb(0, 0, 0)', 'bg-[#ddd]'],
  ])('with a dark desktop scheme %s: box %s, text %s, "Later" %s', async (dark, box, text, later) => {
    scheme(dark);
    offering();
    const view = await settings({ storage: { lumrafm_theme: dark ? 'light' : 'dark' } });
    const d = dialog()!;
    expect(d.style.background).toBe(box);
    expect(d.style.color).toBe(text);
    expect(view.byText('Later')!.className).toContain(later);
  });

  it('shows the record, lists the changes, and sits over everything', async () => {
    offering();
    const view = await settings();
    const d = dialog()!;
    expect([...d.querySelectorAll('h3, h4, p, li')].map((e) => e.textContent)).toEqual([
      'New Version Available',
      'Current Version: 1.0.0',
      'Latest Version: 1.1.0',
      "What's New",
      'Faster start-up',
      'A new visualizer style',
    ]);
    expect(d.parentElement!.className).toContain('z-[9999]');
    expect(view.all('[data-testid="version-line"]')).toHaveLength(0);
  });

  it('"Later" closes it, and the next visit asks again and shows it again', async () => {
    offering();
    const view = await settings();
    view.click(view.byText('Later'));
    expect(dialog()).toBeNull();
    expect(view.all('[data-testid="version-line"]')).toHaveLength(1);
    view.remount();
    await act(() => flush(10));
    expect(fetchMock).toHaveBeenCalledTimes(2);
    expect(dialog()).not.toBeNull();
  });

  it('"Download Update" opens the address in a new window and stays open', async () => {
    offering();
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    const view = await settings();
    view.click(view.byText('Download Update'));
    expect(open).toHaveBeenCalledWith(OFFER.download_url, '_blank', 'noopener');
    expect(dialog()).not.toBeNull();
  });

  it('"Download Update" opens nothing for an address that is not a web address', async () => {
    offering({ ...OFFER, download_url: 'javascript:alert(1)' });
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const view = await settings();
    view.click(view.byText('Download Update'));
    expect(open).not.toHaveBeenCalled();
  });

  it('a failed check logs "Update check failed" and leaves the version line', async () => {
    fetchMock.mockImplementation(async () => new Response('<html>503</html>', { status: 503 }));
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const view = await settings();
    expect(errors).toHaveBeenCalledWith('Update check failed', expect.any(SyntaxError));
    expect(dialog()).toBeNull();
    expect(view.all('[data-testid="version-line"]')).toHaveLength(1);
  });

  it('drops an answer that arrives after the view is gone', async () => {
    const answer = deferred<Response>();
    fetchMock.mockImplementation(() => answer.promise);
    const view = await settings();
    view.unmount();
    views = [];
    answer.resolve(new Response(JSON.stringify({ data: OFFER })));
    await flush(10);
    expect(dialog()).toBeNull();
  });
});
