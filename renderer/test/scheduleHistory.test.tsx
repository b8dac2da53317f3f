import { afterEach, describe, expect, it } from 'vitest';
import { act } from 'preact/test-utils';
import { EMBEDS, STATION_LINKS } from '../src/config/builtins';
import { HistoryView } from '../src/views/history/HistoryView';
import { ScheduleView } from '../src/views/schedule/ScheduleView';
import { drawView, track, type ViewWorld } from './stationViews.harness';

let world: ViewWorld | undefined;
afterEach(() => {
  world?.unmount();
  world = undefined;
});

const frame = (w: ViewWorld) => w.mount.querySelector('iframe');

describe('schedule view', () => {
  it('embeds the schedule page lazily under its header', () => {
    const w = (world = drawView(<ScheduleView />));
    expect(w.mount.querySelector('h1')!.textContent).toBe('Program Schedule');
    expect(w.mount.textContent).toContain('Dhamma talks, pirith chanting, meditation & more');
    const f = frame(w)!;
    expect(f.getAttribute('src')).toBe(EMBEDS.schedule);
    expect(EMBEDS.schedule).toMatch(/\/public\/lumra-fm\/schedule\/embed$/);
    expect(f.title).toBe('Program Schedule');
    expect(f.getAttribute('loading')).toBe('lazy');
    expect(f.classList.contains('program-schedule')).toBe(true);
  });

  it('opens the website at its schedule section, no slash inserted', () => {
    const w = (world = drawView(<ScheduleView />));
    act(() => w.$('open-schedule')!.click());
    expect(w.bridge.openExternal).toHaveBeenCalledWith(`${STATION_LINKS.website}#schedule`);
  });

  it('hands the theme to the frame as its colour scheme, following a switch', () => {
    const w = (world = drawView(<ScheduleView />, { storage: { lumrafm_theme: 'light' } }));
    expect(frame(w)!.style.colorScheme).toBe('light');
    act(() => w.stores.ui.getState().toggleTheme());
    expect(frame(w)!.style.colorScheme).toBe('dark');
  });
});

describe('history view', () => {
  it('asks for the latest list once per visit and again on Refresh', () => {
    const w = (world = drawView(<HistoryView />));
    expect(w.fetchNowPlaying).toHaveBeenCalledTimes(1);
    act(() => w.$('refresh-history')!.click());
    expect(w.fetchNowPlaying).toHaveBeenCalledTimes(2);
    w.setPlayer({ history: [track(1)] });
    expect(w.fetchNowPlaying).toHaveBeenCalledTimes(2);
  });

  it('numbers twenty rows from 1, each with title, artist and time', () => {
    const history = Array.from({ length: 20 }, (_, i) => track(i + 1));
    const w = (world = drawView(<HistoryView />, { player: { history } }));
    const rows = w.$$('history-row');
    expect(rows.map((r) => r.firstElementChild!.textContent)).toEqual(history.map((_, i) => String(i + 1)));
    expect(rows[19].querySelector('[data-testid="history-title"]')!.textContent).toBe('Song 20');
    expect(rows[19].querySelector('[data-testid="history-artist"]')!.textContent).toBe('Artist 20');
    expect(rows[19].querySelector('[data-testid="history-time"]')!.textContent).toBe('10:00:00');
    expect(frame(w)).toBeNull();
  });

  it('gives a track without art the gradient tile, and one with art its picture at once', () => {
    const w = (world = drawView(<HistoryView />, { player: { history: [track(1, ''), track(2)] } }));
    const [bare, pictured] = w.$$('history-row');
    expect(bare.querySelector('[data-testid="art-placeholder"]')).not.toBeNull();
    expect(bare.querySelector('img')).toBeNull();
    expect(pictured.querySelector('img')!.getAttribute('src')).toBe('http://art.test/2.png');
  });

  it('shows the public history page while the history is empty, and the list once it fills', () => {
    const w = (world = drawView(<HistoryView />, { storage: { lumrafm_theme: 'dark' } }));
    expect(frame(w)!.getAttribute('src')).toBe(EMBEDS.history);
    expect(frame(w)!.title).toBe('Play History');
    expect(frame(w)!.style.colorScheme).toBe('dark');
    w.setPlayer({ history: [track(1), track(2)] });
    expect(frame(w)).toBeNull();
    expect(w.$$('history-row')).toHaveLength(2);
    w.setPlayer({ history: [] });
    expect(frame(w)!.getAttribute('src')).toBe(EMBEDS.history);
  });
});

describe("the station's frames", () => {
  // What each frame may do, read from the element as the engine reads it.
  const views = [
    ['schedule', () => drawView(<ScheduleView />)],
    ['history', () => drawView(<HistoryView />)],
  ] as const;
  it.each(views)('sandboxes the %s page: its scripts and its own origin, nothing else', (_, draw) => {
    const f = frame((world = draw()))!;
    // Present and exactly these: a missing attribute or any other token (allow-downloads,
    // allow-top-navigation, allow-modals, allow-popups, allow-forms...) fails.
    const tokens = (f.getAttribute('sandbox') ?? 'no sandbox attribute').trim().split(/\s+/);
    expect(tokens.sort()).toEqual(['allow-same-origin', 'allow-scripts']);
  });
});
