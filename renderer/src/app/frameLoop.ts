/** Interval of the loop while the page is hidden (about 60 per second if the engine allows). */
export const HIDDEN_FRAME_MS = 16;
/** How long a visible page waits for an animation frame before a timer runs the frame instead. */
export const FRAME_FALLBACK_MS = 100;

export interface FrameSource {
  isHidden(): boolean;
  now(): number;
  requestAnimationFrame(callback: FrameRequestCallback): number;
  cancelAnimationFrame(id: number): void;
  setTimeout(callback: () => void, ms: number): number;
  clearTimeout(id: number): void;
  setInterval(callback: () => void, ms: number): number;
  clearInterval(id: number): void;
}

/** One frame's work; `frame` counts the loop's frames, so work can be shared within one. */
export type FrameTask = (now: number, frame: number) => void;

export interface FrameLoop {
  /** Runs `task` on every frame from the next one on; the result removes it again. */
  add(task: FrameTask): () => void;
  readonly running: boolean;
}

/**
 * The page's one per-frame loop: every canvas and the spectrum relay run from it, once per
 * frame, and it runs only while some task is registered, so a player nobody listens to or
 * looks at schedules nothing at all.
 *
 * WebKitGTK gives a hidden page no animation frames, so a hidden page runs on a timer; and
 * a frame requested just before a window is hidden never arrives, so while the loop runs one
 * slow watchdog timer steps in when frames stop coming. Nothing is allocated per frame.
 */
export function createFrameLoop(source: FrameSource): FrameLoop {
  const tasks: FrameTask[] = [];
  let frameId = 0;
  let timerId = 0;
  let watchdogId = 0;
  let frameCount = 0;
  let lastRun = 0;

  const cancelPending = () => {
    if (frameId !== 0) source.cancelAnimationFrame(frameId);
    if (timerId !== 0) source.clearTimeout(timerId);
    frameId = 0;
    timerId = 0;
  };

  const schedule = () => {
    if (source.isHidden()) timerId = source.setTimeout(onTimer, HIDDEN_FRAME_MS);
    else frameId = source.requestAnimationFrame(onFrame);
  };

  const run = () => {
    cancelPending();
    lastRun = source.now();
    frameCount++;
    // Indexed, so a task that removes itself (or another) while running is simply skipped.
    for (let i = 0; i < tasks.length; i++) {
      try {
        tasks[i](lastRun, frameCount);
      } catch (error) {
        console.error(error);
      }
    }
    if (tasks.length > 0) schedule();
  };

  function onFrame() {
    frameId = 0;
    run();
  }

  function onTimer() {
    timerId = 0;
    run();
  }

  const watchdog = () => {
    if (source.now() - lastRun >= FRAME_FALLBACK_MS) run();
  };

  const stop = () => {
    cancelPending();
    if (watchdogId !== 0) source.clearInterval(watchdogId);
    watchdogId = 0;
  };

  return {
    add(task) {
      tasks.push(task);
      if (tasks.length === 1) {
        lastRun = source.now();
        schedule();
        watchdogId = source.setInterval(watchdog, FRAME_FALLBACK_MS);
      }
      let removed = false;
      return () => {
        if (removed) return;
        removed = true;
        const at = tasks.indexOf(task);
        if (at >= 0) tasks.splice(at, 1);
        if (tasks.length === 0) stop();
      };
    },
    get running() {
      return tasks.length > 0;
    },
  };
}

export const browserFrames: FrameSource = {
  isHidden: () => document.hidden === true,
  now: () => performance.now(),
  requestAnimationFrame: (callback) => window.requestAnimationFrame(callback),
  cancelAnimationFrame: (id) => window.cancelAnimationFrame(id),
  setTimeout: (callback, ms) => window.setTimeout(callback, ms),
  clearTimeout: (id) => window.clearTimeout(id),
  setInterval: (callback, ms) => window.setInterval(callback, ms),
  clearInterval: (id) => window.clearInterval(id),
};

/**
 * Frames for a page whose window can be hidden while its document is not: the host keeps a
 * hidden window's view mapped off screen, where the engine goes on handing out animation
 * frames, each a rendering update of a page nobody sees. While `shown()` says the window is
 * hidden, the loop runs on its timer instead, as for a hidden document.
 */
export function windowFrames(shown: () => boolean, base: FrameSource = browserFrames): FrameSource {
  return { ...base, isHidden: () => base.isHidden() || !shown() };
}
