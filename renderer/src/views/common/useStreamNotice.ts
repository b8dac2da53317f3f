import { useEffect, useState } from 'preact/hooks';
import type { StoreApi } from 'zustand/vanilla';
import { PLAY_FAILED_TEXT, STREAM_FAILED_TEXT, type PlayerState } from '../../stores/playerStore';
import { noticeLine, streamNoticeOf, type StreamNotice } from '../../stores/streamNotice';
import { useStore } from '../../stores/useStore';

/** The main window's stream notice and its line; the line counts down to the next try. */
export function useStreamNotice(
  player: StoreApi<PlayerState>,
  short = false,
): { notice: StreamNotice | null; line: string } {
  const notice = useStore(player, (s) => streamNoticeOf(s, STREAM_FAILED_TEXT, PLAY_FAILED_TEXT));
  const reconnectAt = useStore(player, (s) => s.reconnectAt);
  const [now, setNow] = useState(() => Date.now());
  const counting = notice === 'reconnecting' && reconnectAt !== null;
  useEffect(() => {
    setNow(Date.now());
    if (!counting) return undefined;
    // Only while a try waits: a second's tick redraws the one line.
    const ticker = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(ticker);
  }, [counting, reconnectAt]);
  return { notice, line: notice ? noticeLine(notice, reconnectAt, now, short) : '' };
}
