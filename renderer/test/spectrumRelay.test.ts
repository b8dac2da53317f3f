import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createFrameLoop } from '../src/app/frameLoop';
import { createSpectrumReader } from '../src/app/spectrumReader';
import { readSpectrumInto, receiveFreqData, startSpectrumSender } from '../src/app/spectrumRelay';
import { createMirrorStore } from '../src/stores/mirrorStore';
import { createPresenceStore } from '../src/stores/presenceStore';
import { manualFrames } from './appHarness';
import { noHostBridge } from './fakes';
import { makePlayer } from './playerHarness';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function sender() {
  const send = vi.fn();
  const h = makePlayer();
  h.player.getState().initAudio();
  h.player.getState().play();
  h.contexts[0].analysers[0].fillValue = 9;
  const presence = createPresenceStore({ selfShown: true, miniShown: false });
  const frames = manualFrames();
  const loop = createFrameLoop(frames.source);
  const stop = startSpectrumSender({
    player: h.player,
    presence,
    link: { send: send },
    frames: loop,
    spectrum: createSpectrumReader(h.player),
  });
  const playing = (value: boolean) => h.player.setState({ isPlaying: value });
  const mini = (shown: boolean) => presence.setState({ miniShown: shown });
  return { send, frames, loop, stop, playing, mini };
}

describe('spectrum relay, sending', () => {
  it.each([
    ['stopped, no mini window', 0, false, false],
    ['stopped, mini window shown', 0, false, true],
    ['playing, no mini window', 0, true, false],
    ['playing, mini window shown', 3, true, true],
  ])('%s: %i payloads in three frames', (_name, expected, isPlaying, miniShown) => {
    const s = sender();
    s.playing(isPlaying);
    s.mini(miniShown);
    for (let i = 0; i < 3; i++) s.frames.deliver();
    expect(s.send).toHaveBeenCalledTimes(expected);
    expect(s.loop.running).toBe(expected > 0);
  });

  it('sends the analyser spectrum as a JSON array of 128 whole numbers', () => {
    const s = sender();
    s.playing(true);
    s.mini(true);
    s.frames.deliver();
    expect(JSON.parse(s.send.mock.calls[0][0])).toEqual(new Array(128).fill(9));
  });

  it.each([
    ['playback ends', (s: ReturnType<typeof sender>) => s.playing(false)],
    ['the mini window goes', (s: ReturnType<typeof sender>) => s.mini(false)],
    ['the page is torn down', (s: ReturnType<typeof sender>) => s.stop()],
  ])('stops within a frame when %s, and schedules nothing after', (_name, end) => {
    const s = sender();
    s.playing(true);
    s.mini(true);
    s.frames.deliver();
    end(s);
    s.frames.deliver();
    vi.advanceTimersByTime(1000);
    expect(s.send).toHaveBeenCalledTimes(1);
    expect(s.frames.pending.size).toBe(0);
    expect(s.loop.running).toBe(false);
  });

  it('a mini window opening during playback gets the spectrum from the next frame on', () => {
    const s = sender();
    s.playing(true);
    s.frames.deliver();
    s.mini(true);
    s.frames.deliver();
    expect(s.send).toHaveBeenCalledTimes(1);
  });
});

describe('spectrum relay, receiving', () => {
  it.each([
    ['whole numbers', '[0,7,255]', 3, [0, 7, 255]],
    ['empty list', '[]', 0, []],
    ['above 255', '[1,256]', -1, null],
    ['four digits', '[0001]', -1, null],
    ['negative', '[-1]', -1, null],
    ['fraction', '[1.5]', -1, null],
    ['blanks', '[1, 2]', -1, null],
    ['empty entry', '[1,,2]', -1, null],
    ['unclosed', '[1,2', -1, null],
    ['too many for the buffer', '[1,2,3,4]', -1, null],
  ])('reads %s in place: %j', (_name, text, count, values) => {
    const buffer = new Uint8Array(3);
    expect(readSpectrumInto(text, buffer)).toBe(count);
    if (values) expect(Array.from(buffer.subarray(0, values.length))).toEqual(values);
  });

  it('fills the store buffer in place without notifying, and takes other lists as a new buffer', () => {
    const mirror = createMirrorStore(noHostBridge());
    const updates = vi.fn();
    mirror.subscribe(updates);
    const payload = `[${new Array(128).fill(3).join(',')}]`;
    receiveFreqData(payload, mirror);
    const first = mirror.getState().frequencyData!;
    expect(first).toHaveLength(128);
    expect(updates).toHaveBeenCalledTimes(1);
    receiveFreqData(payload.replace('[3,', '[200,'), mirror);
    expect(mirror.getState().frequencyData).toBe(first);
    expect(first[0]).toBe(200);
    expect(updates).toHaveBeenCalledTimes(1);
    // Not the usual form, still a JSON list: converted as before (the element type wraps).
    receiveFreqData('[1,2,300,-1,2.9]', mirror);
    expect(Array.from(mirror.getState().frequencyData!)).toEqual([1, 2, 44, 255, 2]);
    const kept = mirror.getState().frequencyData;
    for (const bad of ['[1,2', 'nonsense', '{"a":1}', '7']) receiveFreqData(bad, mirror);
    expect(mirror.getState().frequencyData).toBe(kept);
  });
});
