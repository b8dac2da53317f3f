import { describe, expect, it } from 'vitest';
import { PLAY_FAILED_TEXT, STREAM_FAILED_TEXT } from '../src/stores/playerStore';
import {
  RECONNECTING_NOW_LINE,
  STREAM_LOST_LINE,
  STREAM_UNREACHABLE_LINE,
  noticeLine,
  streamNoticeOf,
  type StreamNotice,
} from '../src/stores/streamNotice';

describe('the stream notice', () => {
  it.each([
    [{ error: null, reconnectAt: null }, null],
    [{ error: 'some other text', reconnectAt: null }, null],
    [{ error: STREAM_FAILED_TEXT, reconnectAt: null }, 'lost'],
    [{ error: PLAY_FAILED_TEXT, reconnectAt: null }, 'unreachable'],
    // A try waiting or under way outranks an error left from before it.
    [{ error: STREAM_FAILED_TEXT, reconnectAt: 5 }, 'reconnecting'],
    [{ error: null, reconnectAt: 0 }, 'reconnecting'],
  ])('%j gives %s', (state, notice) => {
    expect(streamNoticeOf(state, STREAM_FAILED_TEXT, PLAY_FAILED_TEXT)).toBe(notice);
  });

  it.each([
    ['lost', null, 0, STREAM_LOST_LINE],
    ['unreachable', null, 0, STREAM_UNREACHABLE_LINE],
    ['reconnecting', 10_000, 1_000, 'Stream connection lost. Reconnecting in\u00a09\u00a0s…'],
    // Part of a second left still counts as a second; none left is the try itself.
    ['reconnecting', 10_000, 9_001, 'Stream connection lost. Reconnecting in\u00a01\u00a0s…'],
    ['reconnecting', 10_000, 10_000, RECONNECTING_NOW_LINE],
    ['reconnecting', 10_000, 12_000, RECONNECTING_NOW_LINE],
    ['reconnecting', null, 0, RECONNECTING_NOW_LINE],
    ['lost', null, 0, 'Stream lost. Press play to try again.', true],
    ['unreachable', null, 0, 'Stream unreachable. Press play to try again.', true],
    ['reconnecting', 10_000, 7_500, 'Stream lost. Reconnecting in\u00a03\u00a0s…', true],
    ['reconnecting', 10_000, 10_000, 'Stream lost. Reconnecting…', true],
  ] as Array<[StreamNotice, number | null, number, string, boolean?]>)(
    '%s, next try at %s, now %i: %s',
    (notice, at, now, line, short) => {
      expect(noticeLine(notice, at, now, short)).toBe(line);
    },
  );
});
