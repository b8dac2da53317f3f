/**
 * What the page's own document dispatches as a `lumra-host-post` event on its window becomes a
 * script message to the host (post_channel.cpp). Frames of other sites cannot dispatch on this
 * window.
 */
import { postEventName, type PageWindow } from './hostObject';

interface MessageHandler {
  postMessage(message: string): void;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { post?: MessageHandler } };
  }
}

export function forwardPosts(win: PageWindow): boolean {
  const channel = win.webkit?.messageHandlers?.post;
  if (!channel) return false;
  win.addEventListener(postEventName, (event) => {
    const detail: unknown = (event as CustomEvent<unknown>).detail;
    if (typeof detail === 'string') channel.postMessage(detail);
  });
  return true;
}
