// The one short line that tells the listener why there is no sound: the stream was lost, it is
// being tried again (and when), or it could not be reached. Worked out from the store's fields,
// so every view says the same.

export type StreamNotice = 'lost' | 'reconnecting' | 'unreachable';

export const STREAM_LOST_LINE = 'Stream connection lost. Press play to try again.';
export const STREAM_UNREACHABLE_LINE = 'Could not reach the stream. Check your connection and press play to try again.';
export const RECONNECTING_NOW_LINE = 'Stream connection lost. Reconnecting…';

/** The mini card's word for each notice. */
export const NOTICE_WORDS: Readonly<Record<StreamNotice, string>> = Object.freeze({
  lost: 'Stream lost',
  reconnecting: 'Reconnecting',
  unreachable: 'Offline',
});

export interface NoticeSource {
  error: string | null;
  /** When the next try starts (ms since 1970), or null while no try waits. */
  reconnectAt: number | null;
}

/** Which notice the state calls for; `lostText` and `unreachableText` are the store's error texts. */
export function streamNoticeOf(state: NoticeSource, lostText: string, unreachableText: string): StreamNotice | null {
  if (typeof state.reconnectAt === 'number') return 'reconnecting';
  if (state.error === lostText) return 'lost';
  if (state.error === unreachableText) return 'unreachable';
  return null;
}

/** The line shown in the player bar and the now-playing card. */
export function noticeLine(notice: StreamNotice, reconnectAt: number | null, now: number): string {
  if (notice === 'lost') return STREAM_LOST_LINE;
  if (notice === 'unreachable') return STREAM_UNREACHABLE_LINE;
  const seconds = reconnectAt === null ? 0 : Math.ceil((reconnectAt - now) / 1000);
  // The number and its unit never part at a line break.
  return seconds > 0 ? `Stream connection lost. Reconnecting in ${seconds}\u00a0s…` : RECONNECTING_NOW_LINE;
}
