// What a screen reader finds in every view, and the keyboard behaviour of the tabs and the
// dialogs, on the whole page with real stores over a fake host.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'preact/test-utils';
import { flush } from './fakes';
import { drawApp, type AppWorld } from './appHarness';

const PROMOTIONS = {
  version: 1,
  notices: [{ id: 'n1', text: 'A notice', active: true }],
  banners: [
    { id: 'b1', imageUrl: 'http://p/b1.png', title: 'Banner one', linkUrl: 'http://l/b1', active: true },
    { id: 'b2', imageUrl: 'http://p/b2.png', title: 'Banner two', active: true },
  ],
  ads: [{ id: 'a1', title: 'Donate', description: 'Help', linkUrl: 'http://l/a1', buttonLabel: 'Give', active: true }],
};
const OFFER = {
  data: {
    update_available: true,
    current_version: '1.0.0',
    latest_version: '1.1.0',
    changelog: { features: ['Faster'] },
    download_url: 'https://lumrafm.org/x.deb',
  },
};
const SONG = {
  title: 'Evening Chant',
  artist: 'The Monks',
  album: 'Dusk',
  artUrl: '',
  isLive: true,
  listeners: 12,
  stationName: 'Lumra FM',
};
const HISTORY = [{ title: 'Earlier', artist: 'Someone', artUrl: '', playedAt: '10:00' }];

/** The name assistive technology computes, for the ways this page names things. */
function accessibleName(el: Element): string {
  const labelledBy = el.getAttribute('aria-labelledby');
  if (labelledBy) {
    return labelledBy
      .split(/\s+/)
      .map((id) => (document.getElementById(id) ? textOf(document.getElementById(id)!) : ''))
      .join(' ')
      .trim();
  }
  const label = el.getAttribute('aria-label')?.trim();
  if (label) return label;
  if (el instanceof HTMLInputElement) {
    const labels = [...(el.labels ?? [])].map(textOf).join(' ').trim();
    if (labels) return labels;
  } else if (!(el instanceof HTMLIFrameElement) && el.getAttribute('role') !== 'dialog') {
    const content = textOf(el).trim();
    if (content) return content;
  }
  return el.getAttribute('title')?.trim() ?? '';
}

function textOf(node: Node): string {
  if (node.nodeType === Node.TEXT_NODE) return node.textContent ?? '';
  if (!(node instanceof Element) || node.getAttribute('aria-hidden') === 'true') return '';
  if (node instanceof HTMLImageElement) return node.alt;
  if (node.getAttribute('aria-label')) return node.getAttribute('aria-label')!;
  return [...node.childNodes].map(textOf).join('');
}

const NAMED =
  'button, a[href], input, select, textarea, iframe, [role="button"], [role="tab"], [role="switch"], [role="dialog"], [role="tablist"], [role="tabpanel"]';

/** Every control (and dialog, tab list, tab panel) on the page without a name, by its markup. */
function unnamed(): string[] {
  return [...document.querySelectorAll(NAMED)]
    .filter((el) => !el.closest('[inert]') && accessibleName(el) === '')
    .map((el) => el.outerHTML.slice(0, 120));
}

let world: AppWorld | undefined;

beforeEach(() => {
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  vi.stubGlobal(
    'fetch',
    vi.fn(async () => new Response(JSON.stringify({ data: { update_available: false } }))),
  );
  window.matchMedia ??= (() => ({ matches: true })) as unknown as typeof window.matchMedia;
});

afterEach(() => {
  world?.unmount();
  world = undefined;
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

/** The main window with a song, a history, promotions and the developer options. */
async function mainWindow() {
  world = drawApp('#/');
  world.host.replies.set('fetch_json', PROMOTIONS);
  act(() => {
    world!.h.player.setState({ nowPlaying: SONG, history: HISTORY });
    world!.stores.ui.setState({ devModeUnlocked: true });
  });
  return world;
}

const tab = (w: AppWorld, id: string) => w.$(`tab-${id}`)!;
async function choose(w: AppWorld, id: string) {
  act(() => tab(w, id).click());
  await act(() => flush(10));
}

describe('accessible names', () => {
  it.each(['home', 'schedule', 'history', 'settings'])(
    'every control of the main window in the %s tab has one',
    async (id) => {
      const w = await mainWindow();
      // Away and back, so the home view fetches the promotions given above.
      await choose(w, id === 'home' ? 'settings' : 'home');
      await choose(w, id);
      expect(w.mount.querySelectorAll('button').length).toBeGreaterThan(10);
      if (id === 'home') expect(w.$('carousel')).not.toBeNull();
      expect(unnamed()).toEqual([]);
    },
  );

  it('every control of the mini player has one', async () => {
    world = drawApp('#/mini');
    await act(() => flush());
    expect(world.mount.querySelectorAll('button').length).toBe(3);
    expect(unnamed()).toEqual([]);
  });

  it('every control of the sleep dialog, with a timer running, has one', async () => {
    const w = await mainWindow();
    act(() => w.h.player.getState().setSleepTimer(30));
    act(() => w.$('sleep-timer')!.click());
    expect(document.querySelector('[role="dialog"]')?.textContent).toContain('Cancel Timer');
    expect(unnamed()).toEqual([]);
    act(() => w.h.player.getState().cancelSleepTimer());
  });

  it('every control of the update dialog has one', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response(JSON.stringify(OFFER))),
    );
    const w = await mainWindow();
    await choose(w, 'settings');
    expect(document.querySelector('[role="dialog"][aria-label="New Version Available"]')).not.toBeNull();
    expect(unnamed()).toEqual([]);
  });

  it.each([
    ['[data-testid="play"]', 'Play'],
    ['[data-testid="mute"]', 'Mute'],
    ['[data-testid="volume"]', 'Volume'],
    ['[data-testid="theme-switch"]', 'Dark theme'],
    ['[data-testid="sleep-timer"]', 'Sleep Timer'],
    ['[title="Minimize"]', 'Minimize'],
    ['[title="Close"]', 'Close'],
  ])('the icon-only or stateful control %s is called %j', async (selector, name) => {
    const w = await mainWindow();
    expect(accessibleName(w.mount.querySelector(selector)!)).toBe(name);
  });

  it('the sleep timer keeps its name apart from the countdown beside it', async () => {
    const w = await mainWindow();
    act(() => w.h.player.getState().setSleepTimer(45));
    const pill = w.$('sleep-pill')!.textContent!;
    expect(accessibleName(w.$('sleep-timer')!)).toBe(`Sleep Timer, ${pill} left`);
  });

  it('the checker itself finds an icon-only button without a name', async () => {
    const w = await mainWindow();
    const bare = document.createElement('button');
    bare.innerHTML = '<svg aria-hidden="true"></svg>';
    w.mount.append(bare);
    expect(unnamed()).toHaveLength(1);
  });
});

describe('tabs', () => {
  it('are a tab list whose chosen tab is selected and names the panel', async () => {
    const w = await mainWindow();
    const list = w.mount.querySelector('[role="tablist"]')!;
    const tabs = [...list.querySelectorAll('[role="tab"]')];
    expect(tabs.map((t) => t.textContent)).toEqual(['Now Playing', 'Schedule', 'History', 'Settings']);
    const selected = () => tabs.filter((t) => t.getAttribute('aria-selected') === 'true').map((t) => t.textContent);
    const panel = () => accessibleName(w.mount.querySelector('[role="tabpanel"]')!);
    expect(selected()).toEqual(['Now Playing']);
    expect(panel()).toBe('Now Playing');
    await choose(w, 'history');
    expect(selected()).toEqual(['History']);
    expect(panel()).toBe('History');
  });

  it.each([
    ['home', 'ArrowDown', 'schedule'],
    ['home', 'ArrowUp', 'settings'],
    ['settings', 'ArrowDown', 'home'],
    ['history', 'Home', 'home'],
    ['schedule', 'End', 'settings'],
  ])('from %s, %s moves the focus to %s without choosing it', async (from, key, to) => {
    const w = await mainWindow();
    tab(w, from).focus();
    act(() => {
      tab(w, from).dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
    });
    expect(document.activeElement).toBe(tab(w, to));
    expect(w.stores.ui.getState().activeTab).toBe('home');
  });
});

describe('the live announcement', () => {
  it('says the song when it changes, and stays quiet about the listener count', async () => {
    const w = await mainWindow();
    const region = w.$('live-announcer')!;
    expect(region.getAttribute('aria-live')).toBe('polite');
    expect(region.textContent).toBe('Live: Evening Chant by The Monks');
    act(() => w.h.player.setState({ nowPlaying: { ...SONG, listeners: 13 } }));
    expect(region.textContent).toBe('Live: Evening Chant by The Monks');
    act(() => w.h.player.setState({ nowPlaying: { ...SONG, title: 'Night Bell', artist: '' } }));
    expect(region.textContent).toBe('Live: Night Bell');
    act(() => w.h.player.setState({ nowPlaying: null }));
    expect(region.textContent).toBe('');
  });
});

describe('dialog focus', () => {
  const key = (name: string, shiftKey = false) =>
    act(() => {
      document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key: name, shiftKey, bubbles: true }));
    });
  const sleepDialog = () => document.querySelector('[role="dialog"][aria-label="Sleep Timer"]');

  /** Whether the page's focus ring shows on the opener, as after a key press or a click. */
  function openerRing(shown: boolean) {
    const matches = Element.prototype.matches;
    vi.spyOn(Element.prototype, 'matches').mockImplementation(function (this: Element, selector: string) {
      return selector === ':focus-visible' ? shown && this === document.activeElement : matches.call(this, selector);
    });
  }

  it.each([
    ['from the keyboard, its first control', true, 0],
    ['after a click, the dialog itself, without a ring', false, null],
  ])('the sleep dialog opened %s takes the focus', async (_, keyboard, index) => {
    const w = await mainWindow();
    const opener = w.$('sleep-timer')!;
    opener.focus();
    openerRing(keyboard);
    act(() => opener.click());
    const dialog = sleepDialog()!;
    const controls = [...dialog.querySelectorAll<HTMLElement>('button, input')];
    expect(document.activeElement).toBe(index === null ? dialog : controls[index]);
  });

  it('the sleep dialog keeps Tab inside, closes on Escape and gives the focus back', async () => {
    const w = await mainWindow();
    const opener = w.$('sleep-timer')!;
    opener.focus();
    act(() => opener.click());
    const dialog = sleepDialog()!;
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    const controls = [...dialog.querySelectorAll<HTMLElement>('button, input')];
    key('Tab', true);
    expect(document.activeElement).toBe(controls.at(-1));
    key('Tab');
    expect(document.activeElement).toBe(controls[0]);
    key('Tab', true);
    expect(document.activeElement).toBe(controls.at(-1));

    key('Escape');
    expect(sleepDialog()).toBeNull();
    expect(w.stores.ui.getState().showSleepModal).toBe(false);
    expect(document.activeElement).toBe(opener);
  });

  it('Escape does nothing to the page while the sleep dialog is closed', async () => {
    const w = await mainWindow();
    w.$('tab-home')!.focus();
    key('Escape');
    expect(document.activeElement).toBe(w.$('tab-home'));
  });

  it('the update dialog takes the focus when it appears and gives it back on "Later"', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response(JSON.stringify(OFFER))),
    );
    const w = await mainWindow();
    tab(w, 'settings').focus();
    await choose(w, 'settings');
    const dialog = document.querySelector('[role="dialog"][aria-label="New Version Available"]')!;
    expect(dialog.contains(document.activeElement)).toBe(true);
    key('Escape');
    expect(dialog.isConnected).toBe(true);
    act(() => [...dialog.querySelectorAll('button')].find((b) => b.textContent === 'Later')!.click());
    expect(dialog.isConnected).toBe(false);
    expect(document.activeElement).toBe(tab(w, 'settings'));
  });
});
