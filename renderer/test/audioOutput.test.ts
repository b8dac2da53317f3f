import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { makePlayer } from './playerHarness';

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'info').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

type Step = ['setVolume', number] | ['toggleMute'] | ['play'];

// What the listener hears is the gain after the analyser, never the element's silent output.
describe('the gain stage after the analyser', () => {
  it.each<[string, string | null, Step[], number]>([
    ['the stored volume at the first start', '0.35', [['play']], 0.35],
    ['the default when nothing is stored', null, [['play']], 0.7],
    ['a stored volume of 0', '0', [['play']], 0],
    ['70 % then 20 %', null, [['play'], ['setVolume', 0.7], ['setVolume', 0.2]], 0.2],
    ['a volume chosen before the first start', null, [['setVolume', 0.45], ['play']], 0.45],
    ['muted', null, [['play'], ['setVolume', 0.6], ['toggleMute']], 0],
    ['muted before the first start', null, [['setVolume', 0.6], ['toggleMute'], ['play']], 0],
    ['unmuted', null, [['play'], ['setVolume', 0.6], ['toggleMute'], ['toggleMute']], 0.6],
    ['volume 0', null, [['play'], ['setVolume', 0]], 0],
    ['unmuted from volume 0 (the default, as the element)', null, [['play'], ['setVolume', 0], ['toggleMute']], 0.7],
    ['a volume that ends a mute', null, [['play'], ['toggleMute'], ['setVolume', 0.3]], 0.3],
  ])('%s', (_name, stored, steps, expected) => {
    const h = makePlayer({ storage: stored === null ? {} : { lumrafm_volume: stored } });
    h.player.getState().initAudio();
    for (const [action, value] of steps) {
      if (action === 'setVolume') h.player.getState().setVolume(value as number);
      else h.player.getState()[action]();
    }
    const [gain] = h.contexts[0].gains;
    expect(gain.gain.value).toBe(expected);
    expect(gain.gain.value).toBe(h.audios[0].volume);
  });

  it('sits between the analyser and the output, and a graph built again follows the element too', () => {
    const h = makePlayer();
    h.player.getState().initAudio();
    h.player.getState().play();
    const first = h.contexts[0];
    expect(first.analysers[0].connectedTo).toEqual([first.gains[0]]);
    expect(first.gains[0].connectedTo).toEqual([first.destination]);

    h.player.getState().cleanup();
    h.player.getState().setVolume(0.25);
    expect(first.gains[0].gain.value).toBe(0.7);

    h.player.getState().play();
    const second = h.contexts[1];
    expect(second.gains[0].gain.value).toBe(0.25);
    h.player.getState().setVolume(0.5);
    expect(second.gains[0].gain.value).toBe(0.5);
    expect(first.gains[0].gain.value).toBe(0.7);
  });
});
