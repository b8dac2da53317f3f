// The one short line that tells the listener why there is no sound: the stream was lost, it is
// being tried again (and when), or it could not be reached. Worked out from the store's fields,
// so every view says the same.

export type StreamNotice = 'lost' | 'reconnecting' | 'unreachable';

export const STREAM_LOST_LINE = 'Stream connection lost. Press play to try again.';
export const STREAM_UNREACHABLE_LINE = 'Could not reach the stream. Check your connection and press play to try again.';
export const RECONNECTING_NOW_LINE = 'Stream connection lost. Reconnecting…';

/** The same, short enough for the player bar's narrow column. */
export const SHORT_LINES: Readonly<Record<StreamNotice, string>> = Object.freeze({
  lost: 'Stream lost. Press play to try again.',
  reconnecting: 'Stream lost. Reconnecting…',
  unreachable: 'Stream unreachable. Press play to try again.',
});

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

/** The line shown in the now-playing card, or (`short`) in the player bar. */
export function noticeLine(notice: StreamNotice, reconnectAt: number | null, now: number, short = false): string {
  const seconds = reconnectAt === null ? 0 : Math.ceil((reconnectAt - now) / 1000);
  if (notice === 'reconnecting' && seconds > 0) {
    // "in", the number and its unit never part at a line break.
    return `${short ? 'Stream lost' : 'Stream connection lost'}. Reconnecting in\u00a0${seconds}\u00a0s…`;
  }
  if (short) return SHORT_LINES[notice];
  if (notice === 'lost') return STREAM_LOST_LINE;
  if (notice === 'unreachable') return STREAM_UNREACHABLE_LINE;
  return RECONNECTING_NOW_LINE;
}
