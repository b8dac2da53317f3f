import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { StoresProvider, useStores } from '../src/app/context';
import { flush } from './fakes';
import { drawApp, type AppWorld } from './appHarness';

let world: AppWorld | null = null;

beforeEach(() => {
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  document.documentElement.className = 'dark';
});

afterEach(() => {
  world?.unmount();
  world = null;
  window.location.hash = '';
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const draw = (...args: Parameters<typeof drawApp>) => (world = drawApp(...args));
const click = (el: HTMLElement | null) => act(() => el!.click());

describe('page root', () => {
  it('in the main window applies the theme, loads the configuration, starts the audio and shows the layout', async () => {
    const { h, $ } = draw('');
    await act(flush);
    expect(document.documentElement.classList.contains('theme-dark')).toBe(true);
    expect(h.config.getState().init).toHaveBeenCalledTimes(1);
    expect(h.audios).toHaveLength(1);
    for (const id of ['title-bar', 'sidebar', 'content', 'player-bar']) expect($(id)).not.toBeNull();
    expect($('mini-card')).toBeNull();
  });

  it.each([
    ['dark', 'dark'],
    ['light', 'light'],
    ['a stored theme that is neither', 'dark'],
  ])('the main window tells the host its colour scheme: %s gives %s, then each switch', async (stored, first) => {
    const theme = stored.startsWith('a stored') ? 'sepia tone' : stored;
    const { host, stores } = draw('', { theme });
    await act(flush);
    const told = () => host.calls.filter((c) => c.name === 'app.set_app_theme').map((c) => c.args);
    expect(told()).toEqual([{ theme: first }]);
    act(() => stores.ui.getState().toggleTheme());
    await act(flush);
    expect(told()).toEqual([{ theme: first }, { theme: stores.ui.getState().theme }]);
  });

  it('the mini window leaves the colour scheme to the main window', async () => {
    const { host } = draw('#/mini', { theme: 'light' });
    await act(flush);
    expect(host.callNames()).not.toContain('app.set_app_theme');
  });

  it('in the mini window mirrors snapshots into the card and never loads the configuration', async () => {
    const { h, host, $, stores } = draw('#/mini', { theme: 'light' });
    await act(flush);
    expect(h.config.getState().init).not.toHaveBeenCalled();
    expect(h.audios).toHaveLength(0);
    expect(stores.role).toBe('mini');
    expect('player' in stores).toBe(false);
    expect(host.callNames()).toContain('request_radio_state');
    expect($('main-layout')).toBeNull();
    expect($('mini-title')!.textContent).toBe('Parunel FM');
    expect($('mini-artist')!.textContent).toBe('Velasondra - Memorial Radio Station');
    act(() => host.emit('radio-state', '{"isPlaying":true,"nowPlaying":{"title":"Mirrored","artist":"Someone"}}'));
    expect($('mini-title')!.textContent).toBe('Mirrored');
    expect($('mini-play')!.dataset.icon).toBe('pause');
    click($('mini-play'));
    expect(host.calls.at(-1)).toEqual({ name: 'relay_radio_command', args: { cmd: 'togglePlay' } });
    expect($('mini-live-word')!.textContent).toBe('Live');
    act(() => host.emit('radio-state', '{"isPlaying":true,"isBuffering":true,"notice":"reconnecting"}'));
    expect($('mini-live-word')!.textContent).toBe('Reconnecting');
    act(() => host.emit('radio-state', '{"notice":"unreachable"}'));
    expect($('mini-live-word')!.textContent).toBe('Offline');
    act(() => host.emit('radio-state', '{"isLoading":true}'));
    expect($('mini-live-word')!.textContent).toBe('Live');
    expect($('mini-play')!.getAttribute('aria-disabled')).toBe('true');
    expect($('mini-play')!.dataset.icon).toBe('loader');
    host.calls.length = 0;
    click($('mini-play'));
    expect(host.callNames()).toEqual([]);
    for (const id of ['mini-expand', 'mini-close']) {
      host.calls.length = 0;
      click($(id));
      expect(host.callNames()).toEqual(['close_mini_player']);
    }
  });

  it('shows the art square for a record with art and the icon for an empty address', async () => {
    const { host, $ } = draw('#/mini');
    await act(flush);
    act(() => host.emit('radio-state', '{"nowPlaying":{"title":"T","artUrl":""}}'));
    expect($('mini-art')!.querySelector('img')!.getAttribute('src')).toBe('./assets/icon.png');
    act(() => host.emit('radio-state', '{"nowPlaying":{"title":"T","artUrl":"http://a/x.png"}}'));
    expect($('mini-art')!.querySelector('img')!.getAttribute('src')).toBe('http://a/x.png');
  });

  it('follows theme changes and tears its wiring down when removed', async () => {
    const { stores, h, host, unmount } = draw('');
    await act(flush);
    act(() => stores.ui.getState().toggleTheme());
    expect(document.documentElement.className.split(' ').sort()).toEqual(['dark', 'theme-light']);
    h.player.getState().play();
    unmount();
    world = null;
    await flush();
    expect(h.player.getState().audioContext).toBeNull();
    expect(host.unlistenOrder).toEqual(expect.arrayContaining(['radio-execute', 'radio-request-state']));
  });

  it('pauses style animations while the host says its window cannot be seen', async () => {
    const { host } = draw('');
    await act(flush);
    expect(document.documentElement.classList.contains('window-hidden')).toBe(false);
    act(() => host.emit('window-visibility', { main: false, mini: true }));
    expect(document.documentElement.classList.contains('window-hidden')).toBe(true);
    act(() => host.emit('window-visibility', { main: true }));
    expect(document.documentElement.classList.contains('window-hidden')).toBe(false);
  });

  it.each([
    ['a main view in the mini window', '#/mini', 'main'],
    ['a mini view in the main window', '', 'mini'],
  ] as const)('%s fails loudly instead of reading a store that is not there', async (_name, hash, role) => {
    const { stores } = draw(hash);
    await act(flush);
    const View = () => {
      useStores(role);
      return null;
    };
    const mount = document.createElement('div');
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(() =>
      render(
        <StoresProvider value={stores}>
          <View />
        </StoresProvider>,
        mount,
      ),
    ).toThrow(`a ${role} window's view was drawn in the ${stores.role} window`);
  });
});
