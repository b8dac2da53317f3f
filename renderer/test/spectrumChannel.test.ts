import { afterEach, describe, expect, it, vi } from 'vitest';
import { SPECTRUM_CHANNEL, createSpectrumLink, type ChannelPort } from '../src/app/spectrumChannel';

// Real broadcast channels: two links stand for the two pages.
const opened: BroadcastChannel[] = [];
const openReal = (name: string): ChannelPort => {
  const channel = new BroadcastChannel(name);
  opened.push(channel);
  return channel as unknown as ChannelPort;
};
afterEach(() => {
  for (const channel of opened.splice(0)) channel.close();
});

const settle = () => new Promise((resolve) => setTimeout(resolve, 20));

describe('the spectrum channel between the pages', () => {
  it('hands text payloads to the other page in order, and nothing after the listener stops', async () => {
    const main = createSpectrumLink(openReal);
    const mini = createSpectrumLink(openReal);
    const got: string[] = [];
    const stop = mini.listen((payload) => got.push(payload));
    for (const payload of ['[1,2]', '[3,4]', '[5,6]']) main.send(payload);
    await vi.waitFor(() => expect(got).toEqual(['[1,2]', '[3,4]', '[5,6]']));
    stop();
    main.send('[7,8]');
    await settle();
    expect(got).toHaveLength(3);
  });

  it('drops what is no payload of ours: other types, and texts past the longest spectrum', async () => {
    const mini = createSpectrumLink(openReal);
    const got: string[] = [];
    mini.listen((payload) => got.push(payload));
    const stranger = openReal(SPECTRUM_CHANNEL);
    for (const message of [[1, 2], { json: '[1]' }, 7, null, new Uint8Array(4), 'x'.repeat(4097), 'last']) {
      stranger.postMessage(message);
    }
    await vi.waitFor(() => expect(got).toContain('last'));
    expect(got).toEqual(['last']);
  });

  it('opens no channel until first used, and one at most', () => {
    const open = vi.fn(openReal);
    const link = createSpectrumLink(open);
    expect(open).not.toHaveBeenCalled();
    link.send('[1]');
    link.listen(() => undefined);
    link.send('[2]');
    expect(open.mock.calls).toEqual([[SPECTRUM_CHANNEL]]);
  });

  it('does nothing where the page has no broadcast channels', () => {
    const link = createSpectrumLink(null);
    expect(() => link.send('[1]')).not.toThrow();
    expect(() => link.listen(() => undefined)()).not.toThrow();
  });
});
