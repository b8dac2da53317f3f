import { describe, expect, it, vi } from 'vitest';
import { SESSION_ONLY_WARNING, readKey, sessionStorageOf, writeKey } from '../src/stores/storage';
import { MemoryStorage } from './fakes';

const refusing = (what: 'open' | 'write') => () => {
  if (what === 'open') throw new DOMException('The operation is insecure.', 'SecurityError');
  const storage = new MemoryStorage();
  storage.failWrites = true;
  return storage.asStorage();
};

describe('storage for the session', () => {
  it.each([
    ['cannot be opened', refusing('open')],
    ['takes no write', refusing('write')],
    ['is missing', () => null],
    [
      'takes writes and keeps nothing',
      () => {
        const storage = new MemoryStorage();
        storage.setItem = () => undefined;
        return storage.asStorage();
      },
    ],
  ])('when the engine storage %s: changes hold in memory, and it is said once', (_, open) => {
    const warn = vi.fn();
    const source = sessionStorageOf(open, warn);
    expect(readKey(source, 'lumrafm_theme')).toBeNull();
    writeKey(source, 'lumrafm_theme', 'light');
    writeKey(source, 'lumrafm_volume', '0.3');
    expect(readKey(source, 'lumrafm_theme')).toBe('light');
    expect(readKey(source, 'lumrafm_volume')).toBe('0.3');
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn.mock.calls[0][0]).toContain(SESSION_ONLY_WARNING);
  });

  it('a working engine storage is used as it is, and nothing is said', () => {
    const engine = new MemoryStorage({ lumrafm_theme: 'dark' });
    const warn = vi.fn();
    const source = sessionStorageOf(() => engine.asStorage(), warn);
    expect(readKey(source, 'lumrafm_theme')).toBe('dark');
    writeKey(source, 'lumrafm_volume', '0.5');
    expect(engine.getItem('lumrafm_volume')).toBe('0.5');
    expect(engine.getItem('lumrafm_storage_probe')).toBeNull();
    expect(warn).not.toHaveBeenCalled();
  });
});
