import { describe, expect, it } from 'vitest';
import { createUiStore, DEV_UNLOCK_TAPS } from '../src/stores/uiStore';
import { MemoryStorage } from './fakes';

function makeUi(initial: Record<string, string> = {}) {
  const storage = new MemoryStorage(initial);
  const ui = createUiStore(() => storage.asStorage());
  return { ui, storage };
}

describe('reading the stored preferences', () => {
  it('an empty storage gives the defaults', () => {
    expect(makeUi().ui.getState()).toMatchObject({
      activeTab: 'home',
      sidebarExpanded: true,
      showSleepModal: false,
      showVolumeSlider: false,
      theme: 'dark',
      visualizerStyle: 'bars',
      devModeUnlocked: false,
      devTapCount: 0,
      carouselMode: 'ads-only',
      songNotifications: true,
    });
  });

  it.each([
    ['0', false],
    ['1', true],
    ['off', true],
    ['', true],
  ])('a stored song-notification flag %j leaves them on: %s', (stored, on) => {
    expect(makeUi({ lumrafm_song_notifications: stored }).ui.getState().songNotifications).toBe(on);
  });

  it('stores song notifications off as "0" and on as no key at all, so clearing turns them on', () => {
    const { ui, storage } = makeUi();
    ui.getState().setSongNotifications(false);
    expect(storage.getItem('lumrafm_song_notifications')).toBe('0');
    expect(ui.getState().songNotifications).toBe(false);
    ui.getState().setSongNotifications(true);
    expect(storage.getItem('lumrafm_song_notifications')).toBeNull();
    expect(ui.getState().songNotifications).toBe(true);
    storage.failWrites = true;
    ui.getState().setSongNotifications(false);
    expect(ui.getState().songNotifications).toBe(false);
  });

  it('takes stored texts as they are, and empty texts as absent', () => {
    const { ui } = makeUi({
      lumrafm_theme: 'sepia',
      lumrafm_visualizer_style: 'waveform',
      lumrafm_carousel_mode: '',
    });
    expect(ui.getState()).toMatchObject({ theme: 'sepia', visualizerStyle: 'waveform', carouselMode: 'ads-only' });
  });

  it.each([
    ['1', true],
    ['true', false],
    ['01', false],
    ['1 ', false],
    ['', false],
  ])('a stored dev flag %j unlocks: %s', (stored, unlocked) => {
    expect(makeUi({ lumrafm_dev_unlocked: stored }).ui.getState().devModeUnlocked).toBe(unlocked);
  });

  it('an unreadable storage gives the defaults', () => {
    const storage = new MemoryStorage({ lumrafm_theme: 'light', lumrafm_dev_unlocked: '1' });
    storage.failReads = true;
    const ui = createUiStore(() => storage.asStorage());
    expect(ui.getState()).toMatchObject({ theme: 'dark', devModeUnlocked: false });
    const missing = createUiStore(() => {
      throw new Error('no localStorage');
    });
    expect(missing.getState().theme).toBe('dark');
  });
});

describe('persisted actions', () => {
  it.each([
    ['dark', 'light'],
    ['light', 'dark'],
    ['sepia', 'dark'],
  ])('toggleTheme from %s gives %s and stores it', (from, to) => {
    const { ui, storage } = makeUi({ lumrafm_theme: from });
    ui.getState().toggleTheme();
    expect(ui.getState().theme).toBe(to);
    expect(storage.data.get('lumrafm_theme')).toBe(to);
  });

  it.each([
    ['setTheme', 'light', 'theme', 'lumrafm_theme'],
    ['setVisualizerStyle', 'circles', 'visualizerStyle', 'lumrafm_visualizer_style'],
    ['setCarouselMode', 'recent-with-ads', 'carouselMode', 'lumrafm_carousel_mode'],
  ] as const)('%s(%j) writes the key and sets the field', (action, value, field, key) => {
    const { ui, storage } = makeUi();
    ui.getState()[action](value);
    expect(ui.getState()[field]).toBe(value);
    expect(storage.data.get(key)).toBe(value);
    const reloaded = createUiStore(() => storage.asStorage());
    expect(reloaded.getState()[field]).toBe(value);
  });

  it('a failed write still changes the field', () => {
    const { ui, storage } = makeUi();
    storage.failWrites = true;
    ui.getState().toggleTheme();
    ui.getState().setVisualizerStyle('smooth');
    ui.getState().lockDevMode();
    expect(ui.getState()).toMatchObject({ theme: 'light', visualizerStyle: 'smooth', devModeUnlocked: false });
  });
});

describe('developer options', () => {
  it('one tap fewer than the threshold stays locked; the next unlocks and resets the count', () => {
    const { ui, storage } = makeUi();
    for (let i = 0; i < DEV_UNLOCK_TAPS - 1; i++) ui.getState().tapVersion();
    expect(ui.getState()).toMatchObject({ devModeUnlocked: false, devTapCount: DEV_UNLOCK_TAPS - 1 });
    expect(storage.data.has('lumrafm_dev_unlocked')).toBe(false);
    ui.getState().tapVersion();
    expect(ui.getState()).toMatchObject({ devModeUnlocked: true, devTapCount: 0 });
    expect(storage.data.get('lumrafm_dev_unlocked')).toBe('1');
  });

  it('the threshold is a small one-digit number', () => {
    expect(DEV_UNLOCK_TAPS).toBeGreaterThan(1);
    expect(DEV_UNLOCK_TAPS).toBeLessThan(10);
  });

  it('tapping once unlocked changes nothing; locking resets the count and removes the key', () => {
    const { ui, storage } = makeUi({ lumrafm_dev_unlocked: '1' });
    const before = ui.getState();
    ui.getState().tapVersion();
    expect(ui.getState()).toBe(before);
    ui.getState().lockDevMode();
    expect(ui.getState()).toMatchObject({ devModeUnlocked: false, devTapCount: 0 });
    expect(storage.data.has('lumrafm_dev_unlocked')).toBe(false);
    ui.getState().tapVersion();
    ui.getState().lockDevMode();
    expect(ui.getState().devTapCount).toBe(0);
  });
});

describe('view state', () => {
  it('sets and toggles the unpersisted fields', () => {
    const { ui, storage } = makeUi();
    ui.getState().setActiveTab('schedule');
    ui.getState().toggleSidebar();
    ui.getState().setShowSleepModal(true);
    ui.getState().setShowVolumeSlider(true);
    expect(ui.getState()).toMatchObject({
      activeTab: 'schedule',
      sidebarExpanded: false,
      showSleepModal: true,
      showVolumeSlider: true,
    });
    expect(storage.data.size).toBe(0);
  });
});
