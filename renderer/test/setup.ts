// Pin the clock's zone for every test file: history times are written in local time.
process.env.TZ = 'UTC';

// jsdom has no 2D canvas: a view's canvas gets no context (and the drawing is skipped) instead
// of jsdom's "not implemented" error on every render. Drawing is tested against a recording context.
if (typeof HTMLCanvasElement !== 'undefined') {
  HTMLCanvasElement.prototype.getContext = (() => null) as typeof HTMLCanvasElement.prototype.getContext;
}
