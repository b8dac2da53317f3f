// Waits the end-to-end tests may shorten, so that a test proves a behaviour without sitting
// it out: the harness sets them through window.__lumraTest.timings and they are read at each
// use. Every reader tests the build's test-hooks flag first, so a shipped build keeps its
// constants and holds none of this.

export interface TestTimings {
  /** Replaces the reconnect back-off. */
  reconnectDelaysMs?: readonly number[];
  /** Replaces the carousel's advance. */
  carouselAdvanceMs?: number;
  /** Replaces how long the stream's clock may stand still before the busy mark shows. */
  stallBusyMs?: number;
  /** Replaces how long the stream's clock may stand still before the connection is given up. */
  stallDeadMs?: number;
  /** Replaces the now-playing poll's time limit. */
  nowPlayingTimeoutMs?: number;
}

export const testTimings: TestTimings = {};
