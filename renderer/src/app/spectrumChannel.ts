// The spectrum's way from the main page to the mini page. Both are documents of the page's one
// origin, served to one web process, so a broadcast channel hands each payload over inside that
// process. The host's relay took it on two trips between processes every frame (main page →
// host → mini page), which was most of what the mini player cost beyond drawing its strip.

/** The channel's name; only documents of the page's own origin can open it. */
export const SPECTRUM_CHANNEL = 'lumra-spectrum';

/** Payloads longer than this are no spectrum of ours and are dropped unread. */
const LONGEST_PAYLOAD = 4096;

export interface SpectrumLink {
  /** Hands the payload to every other document listening; nothing when none does. */
  send(payload: string): void;
  /** Takes each text payload another document sends; answers the function that stops it. */
  listen(handler: (payload: string) => void): () => void;
}

/** What the link needs of a broadcast channel (tests hand in their own). */
export interface ChannelPort {
  postMessage(message: unknown): void;
  addEventListener(type: 'message', listener: (event: MessageEvent) => void): void;
  removeEventListener(type: 'message', listener: (event: MessageEvent) => void): void;
}

export type OpenChannel = (name: string) => ChannelPort;

const openBroadcastChannel: OpenChannel = (name) => new BroadcastChannel(name);

/**
 * Opens the channel on first use, so a page that never sends or listens registers nothing. A
 * page without broadcast channels (no engine of ours) gets a link that does nothing.
 */
export function createSpectrumLink(
  open: OpenChannel | null = typeof BroadcastChannel === 'function' ? openBroadcastChannel : null,
): SpectrumLink {
  let port: ChannelPort | null = null;
  const channel = (): ChannelPort | null => {
    if (port === null && open !== null) port = open(SPECTRUM_CHANNEL);
    return port;
  };
  return {
    send(payload) {
      try {
        channel()?.postMessage(payload);
      } catch {
        // a payload that cannot be sent is dropped; the next frame sends a fresh one
      }
    },
    listen(handler) {
      const port = channel();
      if (!port) return () => undefined;
      const onMessage = (event: MessageEvent) => {
        const { data } = event;
        if (typeof data === 'string' && data.length <= LONGEST_PAYLOAD) handler(data);
      };
      port.addEventListener('message', onMessage);
      return () => port.removeEventListener('message', onMessage);
    },
  };
}
