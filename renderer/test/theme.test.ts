import { describe, expect, it, vi } from 'vitest';
import type { ElectronAPI } from '../src/bridge/types';
import { applyThemeClass, wireTheme } from '../src/app/theme';
import { createUiStore } from '../src/stores/uiStore';
import { MemoryStorage } from './fakes';

describe('theme class', () => {
  it.each([
    ['light', 'theme-light'],
    ['dark', 'theme-dark'],
    ['sepia', 'theme-sepia'],
    ['two words', 'theme-dark'],
  ])('%j leaves only %s', (theme, expected) => {
    const root = document.createElement('html');
    root.className = 'dark theme-dark theme-light';
    applyThemeClass(root, theme);
    expect([...root.classList].sort()).toEqual(['dark', expected].sort());
  });
});

describe('theme wiring', () => {
  const world = (stored: string) => {
    const ui = createUiStore(() => new MemoryStorage({ lumrafm_theme: stored }).asStorage());
    const root = document.createElement('html');
    const setAppTheme = vi.fn(async () => undefined);
    const host = { setAppTheme } as unknown as ElectronAPI;
    return { ui, root, setAppTheme, host };
  };
  const palette = (root: Element) => [...root.classList].filter((c) => c.startsWith('theme-'));

  it('applies the stored theme at once and each change after, and tells the host each change', () => {
    const w = world('light');
    wireTheme(w.ui, w.root, w.host);
    expect(palette(w.root)).toEqual(['theme-light']);
    expect(w.setAppTheme.mock.calls).toEqual([['light']]);
    w.ui.getState().toggleTheme();
    expect(palette(w.root)).toEqual(['theme-dark']);
    w.ui.getState().setActiveTab('history');
    w.ui.getState().setTheme('sepia');
    expect(palette(w.root)).toEqual(['theme-sepia']);
    // the host knows only two colour schemes; any other theme is the dark one
    expect(w.setAppTheme.mock.calls).toEqual([['light'], ['dark'], ['dark']]);
  });

  it('without a host only the class follows; after the teardown nothing does', () => {
    const w = world('dark');
    const stop = wireTheme(w.ui, w.root, null);
    w.ui.getState().toggleTheme();
    expect(palette(w.root)).toEqual(['theme-light']);
    stop();
    w.ui.getState().toggleTheme();
    expect(palette(w.root)).toEqual(['theme-light']);
    expect(w.setAppTheme).not.toHaveBeenCalled();
  });
});
