import { describe, expect, it, vi } from 'vitest';
import type { ElectronAPI } from '../src/bridge/types';
import { createMirrorStore } from '../src/stores/mirrorStore';
import { flush, noHostBridge } from './fakes';

describe("the mini window's store", () => {
  it('starts from the stopped defaults, with no spectrum yet', () => {
    expect(createMirrorStore(noHostBridge()).getState()).toMatchObject({
      isPlaying: false,
      isLoading: false,
      isBuffering: false,
      volume: 0.7,
      isMuted: false,
      nowPlaying: null,
      frequencyData: null,
    });
  });

  it('togglePlay only sends the command word, and a lost word changes nothing', async () => {
    const sendRadioCommand = vi.fn(() => Promise.reject(new Error('lost')));
    const mirror = createMirrorStore({ sendRadioCommand } as unknown as ElectronAPI);
    const before = mirror.getState();
    mirror.getState().togglePlay();
    await flush();
    expect(sendRadioCommand).toHaveBeenCalledWith('togglePlay');
    expect(mirror.getState()).toBe(before);
  });

  // The mini window never plays the stream itself: it cannot start audio or polling, stop,
  // mute or store a volume, because its store has no such action.
  it.each(['initAudio', 'play', 'pause', 'toggleMute', 'cleanup', 'setVolume', 'fetchNowPlaying'])(
    'has no %s',
    (action) => {
      expect(action in createMirrorStore(noHostBridge()).getState()).toBe(false);
    },
  );
});
