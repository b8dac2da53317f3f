// The theme preference's effects outside the ui store: the palette class on the page root in
// either window, and, from the main window where the theme is switched, the host's colour scheme.
import type { StoreApi } from 'zustand/vanilla';
import type { ElectronAPI } from '../bridge/types';
import type { UiState } from '../stores/uiStore';

export function applyThemeClass(root: Element, theme: string): void {
  root.classList.remove('theme-dark', 'theme-light');
  try {
    root.classList.add(`theme-${theme}`);
  } catch {
    // A stored theme containing blanks is not a valid class name; keep the page dark
    // rather than leaving it without a palette class.
    root.classList.add('theme-dark');
  }
}

/**
 * Applies the stored theme now and every change of it after. With `host` given, the host is
 * told too: the station's framed pages (schedule, history) cannot read the page's theme, only
 * the engine's colour scheme.
 */
export function wireTheme(ui: StoreApi<UiState>, root: Element, host: ElectronAPI | null): () => void {
  const apply = (theme: string) => {
    applyThemeClass(root, theme);
    if (host) void host.setAppTheme(theme === 'light' ? 'light' : 'dark');
  };
  apply(ui.getState().theme);
  return ui.subscribe((state, previous) => {
    if (state.theme !== previous.theme) apply(state.theme);
  });
}
