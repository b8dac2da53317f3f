/** Interval of the spectrum relay while the page is hidden (about 60 per second if allowed). */
export const HIDDEN_FRAME_MS = 16;

export interface FrameSource {
  isHidden(): boolean;
  requestAnimationFrame(callback: () => void): void;
  setTimeout(callback: () => void, ms: number): void;
}

/**
 * Next run of a per-frame loop. WebKitGTK gives a hidden window's page no animation frames at
 * all, and the main window is hidden while the mini player is open, which is exactly when the
 * spectrum relay matters; so a hidden page falls back to a timer (which the engine throttles,
 * but does not stop).
 */
export function scheduleFrame(source: FrameSource, callback: () => void): void {
  if (source.isHidden()) source.setTimeout(callback, HIDDEN_FRAME_MS);
  else source.requestAnimationFrame(callback);
}

export const browserFrames: FrameSource = {
  isHidden: () => document.hidden === true,
  requestAnimationFrame: (callback) => {
    window.requestAnimationFrame(() => callback());
  },
  setTimeout: (callback, ms) => {
    window.setTimeout(callback, ms);
  },
};
