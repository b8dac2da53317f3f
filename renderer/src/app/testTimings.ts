// Waits the end-to-end tests may shorten, so that a test proves a behaviour without sitting
// it out: the harness sets them through window.__lumraTest.timings and they are read at each
// use. Only a build with the test hooks reads them; a shipped build keeps its constants.

export interface TestTimings {
  /** Replaces the reconnect back-off. */
  reconnectDelaysMs?: readonly number[];
  /** Replaces the carousel's advance. */
  carouselAdvanceMs?: number;
}

export const testTimings: TestTimings = {};

export function shortened<K extends keyof TestTimings>(
  name: K,
  shipped: NonNullable<TestTimings[K]>,
): NonNullable<TestTimings[K]> {
  if (import.meta.env.VITE_LUMRA_TEST_HOOKS !== '1') return shipped;
  return (testTimings[name] as NonNullable<TestTimings[K]> | undefined) ?? shipped;
}
