import { describe, expect, it } from 'vitest';
import { wirePresence } from '../src/app/presence';
import { createBridge } from '../src/bridge/bridge';
import { createPresenceStore } from '../src/stores/presenceStore';
import { deferred, FakeHost, flush, noHostBridge } from './fakes';

function wire(
  label: string,
  answer: Promise<unknown> | unknown,
  bridge?: ReturnType<typeof noHostBridge>,
  focusAnswer: Promise<unknown> | unknown = 'main',
) {
  const host = new FakeHost(label);
  host.replies.set('get_window_visibility', () => answer);
  host.replies.set('get_window_focus', () => focusAnswer);
  const api = bridge ?? createBridge({ host: () => host, userAgent: () => '' });
  const presence = createPresenceStore({ selfShown: true, miniShown: false });
  const doc = { hidden: false, listeners: [] as Array<() => void> };
  wirePresence({
    bridge: api,
    presence,
    label,
    documentHidden: () => doc.hidden,
    onDocumentVisibility: (l) => {
      doc.listeners.push(l);
      return () => undefined;
    },
  });
  return { host, presence, doc };
}

describe('window presence', () => {
  it('takes the host map at start and then every change', async () => {
    const { host, presence } = wire('main', { main: true, mini: true });
    await flush();
    expect(presence.getState()).toMatchObject({ selfShown: true, miniShown: true });
    host.emit('window-visibility', { main: false, mini: true });
    expect(presence.getState()).toMatchObject({ selfShown: false, miniShown: true });
    host.emit('window-visibility', { main: true });
    expect(presence.getState()).toMatchObject({ selfShown: true, miniShown: false });
  });

  it('drops a start answer that arrives after a newer event', async () => {
    const late = deferred<unknown>();
    const { host, presence } = wire('main', late.promise);
    await flush();
    host.emit('window-visibility', { main: true, mini: true });
    late.resolve({ main: true });
    await flush();
    expect(presence.getState().miniShown).toBe(true);
  });

  it.each([
    ['a list', [1]],
    ['null', null],
    ['text', 'main'],
  ])('ignores %s as a map', async (_n, payload) => {
    const { host, presence } = wire('mini', { mini: true });
    await flush();
    host.emit('window-visibility', payload);
    expect(presence.getState()).toMatchObject({ selfShown: true, miniShown: true });
  });

  it('without a host, follows the document alone', async () => {
    const { presence, doc } = wire('main', null, noHostBridge());
    await flush();
    expect(presence.getState().selfShown).toBe(true);
    doc.hidden = true;
    doc.listeners.forEach((l) => l());
    expect(presence.getState().selfShown).toBe(false);
  });
});

describe('the focused window', () => {
  it('takes the host answer at start and then every change', async () => {
    const { host, presence } = wire('main', { main: true }, undefined, null);
    expect(presence.getState().mainFocused).toBe(true);
    await flush();
    expect(presence.getState().mainFocused).toBe(false);
    host.emit('window-focus', 'main');
    expect(presence.getState().mainFocused).toBe(true);
    host.emit('window-focus', 'mini');
    expect(presence.getState().mainFocused).toBe(false);
    host.emit('window-focus', null);
    expect(presence.getState().mainFocused).toBe(false);
  });

  it('drops a start answer that arrives after a newer event', async () => {
    const late = deferred<unknown>();
    const { host, presence } = wire('main', { main: true }, undefined, late.promise);
    await flush();
    host.emit('window-focus', null);
    late.resolve('main');
    await flush();
    expect(presence.getState().mainFocused).toBe(false);
  });

  it.each([
    ['a number', 1],
    ['an object', { main: true }],
    ['a list', ['main']],
    ['a failed request', new Error('Command get_window_focus not found')],
  ])('ignores %s and keeps the main window focused', async (_n, answer) => {
    const { host, presence } = wire('main', { main: true }, undefined, answer);
    await flush();
    expect(presence.getState().mainFocused).toBe(true);
    if (!(answer instanceof Error)) host.emit('window-focus', answer);
    expect(presence.getState().mainFocused).toBe(true);
  });

  it('without a host, takes the main window as focused', async () => {
    const { presence } = wire('main', null, noHostBridge());
    await flush();
    expect(presence.getState().mainFocused).toBe(true);
  });
});
