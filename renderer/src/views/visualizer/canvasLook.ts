import type { CSSProperties } from 'preact';

/** The main visualizer's frame; content-box, so the drawing shows at its own size. */
export const MAIN_CANVAS_STYLE: CSSProperties = {
  display: 'block',
  boxSizing: 'content-box',
  borderRadius: '8px',
  background: 'rgba(0, 0, 0, 0.2)',
  border: '1px solid rgba(196, 94, 26, 0.15)',
};
