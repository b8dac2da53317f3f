/** Interval of the spectrum relay while the page is hidden (about 60 per second if allowed). */
export const HIDDEN_FRAME_MS = 16;
/** How long a visible page waits for an animation frame before a timer runs the loop instead. */
export const FRAME_FALLBACK_MS = 100;

export interface FrameSource {
  isHidden(): boolean;
  requestAnimationFrame(callback: () => void): number;
  cancelAnimationFrame(id: number): void;
  setTimeout(callback: () => void, ms: number): number;
  clearTimeout(id: number): void;
}

/**
 * Next run of a per-frame loop. WebKitGTK gives a hidden window's page no animation frames at
 * all, and the main window is hidden while the mini player is open, which is exactly when the
 * spectrum relay matters. So a hidden page runs the loop on a timer (which the engine
 * throttles, but does not stop), and a visible page backs its frame request with a slower
 * timer, because a frame requested just before the window was hidden never arrives.
 */
export function scheduleFrame(source: FrameSource, callback: () => void): void {
  if (source.isHidden()) {
    source.setTimeout(callback, HIDDEN_FRAME_MS);
    return;
  }
  let ran = false;
  let frame = 0;
  let timer = 0;
  const run = (fromFrame: boolean) => {
    if (ran) return;
    ran = true;
    if (fromFrame) source.clearTimeout(timer);
    else source.cancelAnimationFrame(frame);
    callback();
  };
  frame = source.requestAnimationFrame(() => run(true));
  timer = source.setTimeout(() => run(false), FRAME_FALLBACK_MS);
}

export const browserFrames: FrameSource = {
  isHidden: () => document.hidden === true,
  requestAnimationFrame: (callback) => window.requestAnimationFrame(() => callback()),
  cancelAnimationFrame: (id) => window.cancelAnimationFrame(id),
  setTimeout: (callback, ms) => window.setTimeout(callback, ms),
  clearTimeout: (id) => window.clearTimeout(id),
};
