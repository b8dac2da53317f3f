import { describe, expect, it, vi } from 'vitest';
import { SESSION_ONLY_WARNING, readKey, sessionStorageOf, writeKey } from '../src/stores/storage';
import { MemoryStorage } from './fakes';

/** An engine storage that takes writes and drops them all when `drop()` is called. */
function forgetful() {
  const storage = new MemoryStorage();
  return { storage, drop: () => storage.data.clear() };
}

function source(open: () => Storage | null) {
  const warn = vi.fn();
  let check: (() => void) | null = null;
  const get = sessionStorageOf(open, warn, (run) => (check = run));
  return { get, warn, settle: () => check?.() };
}

describe('storage for the session', () => {
  it.each([
    [
      'cannot be opened',
      () => {
        throw new DOMException('The operation is insecure.', 'SecurityError');
      },
    ],
    [
      'takes no write',
      () => {
        const storage = new MemoryStorage();
        storage.failWrites = true;
        return storage.asStorage();
      },
    ],
    ['is missing', () => null],
    [
      'keeps nothing written',
      () => {
        const storage = new MemoryStorage();
        storage.setItem = () => undefined;
        return storage.asStorage();
      },
    ],
  ])('when the engine storage %s: changes hold in memory, and it is said once', (_, open) => {
    const s = source(open as () => Storage | null);
    expect(readKey(s.get, 'lumrafm_theme')).toBeNull();
    writeKey(s.get, 'lumrafm_theme', 'light');
    writeKey(s.get, 'lumrafm_volume', '0.3');
    s.settle();
    expect(readKey(s.get, 'lumrafm_theme')).toBe('light');
    expect(readKey(s.get, 'lumrafm_volume')).toBe('0.3');
    expect(s.warn).toHaveBeenCalledTimes(1);
    expect(s.warn.mock.calls[0][0]).toContain(SESSION_ONLY_WARNING);
  });

  it('an engine storage that drops writes a moment later: what the page wrote meanwhile is carried over', () => {
    const engine = forgetful();
    const s = source(() => engine.storage.asStorage());
    writeKey(s.get, 'lumrafm_volume', '0.3');
    writeKey(s.get, 'lumrafm_theme', 'light');
    writeKey(s.get, 'lumrafm_theme', 'dark');
    engine.drop();
    s.settle();
    writeKey(s.get, 'lumrafm_visualizer_style', 'bars');
    engine.drop();
    expect(readKey(s.get, 'lumrafm_volume')).toBe('0.3');
    expect(readKey(s.get, 'lumrafm_theme')).toBe('dark');
    expect(readKey(s.get, 'lumrafm_visualizer_style')).toBe('bars');
    expect(s.warn).toHaveBeenCalledTimes(1);
  });

  it('a working engine storage is used as it is, and nothing is said', () => {
    const engine = new MemoryStorage({ lumrafm_theme: 'dark' });
    const s = source(() => engine.asStorage());
    expect(readKey(s.get, 'lumrafm_theme')).toBe('dark');
    writeKey(s.get, 'lumrafm_volume', '0.5');
    s.settle();
    expect(s.get()).toBe(engine);
    expect(engine.getItem('lumrafm_volume')).toBe('0.5');
    expect(engine.getItem('lumrafm_storage_probe')).toBeNull();
    expect(s.warn).not.toHaveBeenCalled();
  });
});
