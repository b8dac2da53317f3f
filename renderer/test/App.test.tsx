import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { App } from '../src/app/App';
import { createBridge } from '../src/bridge/bridge';
import { createUiStore } from '../src/stores/uiStore';
import { FakeHost, MemoryStorage, flush } from './fakes';
import { makePlayer } from './playerHarness';

let mount: HTMLElement;

beforeEach(() => {
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  mount = document.createElement('div');
  document.body.append(mount);
  document.documentElement.className = 'dark';
});

afterEach(() => {
  act(() => render(null, mount));
  mount.remove();
  window.location.hash = '';
  vi.restoreAllMocks();
});

function setup(hash: string, theme = 'dark') {
  window.location.hash = hash;
  const mini = hash.startsWith('#/mini');
  const host = new FakeHost(mini ? 'mini' : 'main');
  for (const n of [
    'relay_radio_state',
    'request_radio_state',
    'create_mini_player',
    'close_mini_player',
    'relay_radio_command',
  ]) {
    host.replies.set(n, null);
  }
  host.replies.set('fetch_json', null);
  const api = createBridge({ host: () => host, userAgent: () => '' });
  const h = makePlayer({ mini, bridge: api });
  h.fetch.mockImplementation(() => new Promise(() => undefined));
  const init = vi.spyOn(h.config.getState(), 'init');
  const ui = createUiStore(() => new MemoryStorage({ lumrafm_theme: theme }).asStorage());
  act(() =>
    render(
      <App config={h.config} player={h.player} ui={ui} bridge={() => api} root={document.documentElement} />,
      mount,
    ),
  );
  const byTestId = (id: string) => mount.querySelector<HTMLElement>(`[data-testid="${id}"]`);
  return { host, api, h, init, ui, byTestId };
}

describe('page root', () => {
  it('in the main window applies the theme, loads the configuration and starts the audio', async () => {
    const { h, init, host, byTestId } = setup('');
    await act(flush);
    expect(document.documentElement.classList.contains('theme-dark')).toBe(true);
    expect(init).toHaveBeenCalledTimes(1);
    expect(h.audios).toHaveLength(1);
    expect(h.config.getState().loaded).toBe(true);
    expect(console.info).toHaveBeenCalledWith(
      '[App] Remote config — source:',
      'default',
      '| stream:',
      expect.any(String),
    );
    const drag = mount.querySelector('[data-drag-region]');
    expect(drag?.contains(byTestId('title'))).toBe(true);
    // a press on a button inside the drag strip would move the window instead of clicking
    expect(drag?.querySelector('button')).toBeNull();
    expect(byTestId('close-mini')).toBeNull();
    act(() => byTestId('open-mini')!.click());
    expect(host.callNames()).toContain('create_mini_player');
    act(() => byTestId('play')!.click());
    expect(h.audios[0].loads).toBe(1);
    expect(byTestId('state')!.textContent).toBe('loading');
    act(() => h.audios[0].fire('playing'));
    expect(byTestId('state')!.textContent).toBe('playing');
    expect(byTestId('play')!.textContent).toBe('Pause');
    expect(byTestId('error')).toBeNull();
    act(() => h.audios[0].fire('waiting'));
    expect(byTestId('state')!.textContent).toBe('loading');
    act(() => h.audios[0].fire('error'));
    expect(byTestId('state')!.textContent).toBe('stopped');
    expect(byTestId('error')!.textContent).toBe('Stream connection failed. Please try again.');
  });

  it('in the mini window mirrors snapshots and never loads the configuration', async () => {
    const { h, init, host, byTestId } = setup('#/mini', 'light');
    await act(flush);
    expect(document.documentElement.classList.contains('theme-light')).toBe(true);
    expect(document.documentElement.classList.contains('theme-dark')).toBe(false);
    expect(init).not.toHaveBeenCalled();
    expect(h.audios).toHaveLength(0);
    expect(host.callNames()).toContain('request_radio_state');
    expect(h.config.getState().loaded).toBe(false);
    expect(console.info).not.toHaveBeenCalledWith(
      '[App] Remote config — source:',
      expect.anything(),
      expect.anything(),
      expect.anything(),
    );
    expect(byTestId('title')!.textContent).toBe('Lumra FM');
    act(() => host.emit('radio-state', '{"isPlaying":true,"nowPlaying":{"title":"Mirrored","artist":"Someone"}}'));
    expect(byTestId('title')!.textContent).toBe('Mirrored');
    expect(byTestId('artist')!.textContent).toBe('Someone');
    expect(byTestId('state')!.textContent).toBe('playing');
    act(() => byTestId('play')!.click());
    expect(host.calls.at(-1)).toEqual({ name: 'relay_radio_command', args: { cmd: 'togglePlay' } });
    act(() => byTestId('close-mini')!.click());
    expect(host.callNames()).toContain('close_mini_player');
    expect(byTestId('open-mini')).toBeNull();
  });

  it('follows theme changes and tears its wiring down when removed', async () => {
    const { ui, h, host } = setup('');
    await act(flush);
    act(() => ui.getState().toggleTheme());
    expect(document.documentElement.className.split(' ').sort()).toEqual(['dark', 'theme-light']);
    h.player.getState().play();
    act(() => render(null, mount));
    await flush();
    expect(h.player.getState().audioContext).toBeNull();
    expect(host.unlistenOrder).toEqual(['radio-execute', 'radio-request-state']);
  });
});
