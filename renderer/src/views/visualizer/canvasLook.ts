import type { CSSProperties } from 'preact';
import { accentAt } from './draw';

/** The main visualizer's frame; content-box, so the drawing shows at its own size. */
export const MAIN_CANVAS_STYLE: CSSProperties = {
  display: 'block',
  boxSizing: 'content-box',
  borderRadius: '8px',
  background: 'rgba(0, 0, 0, 0.2)',
  border: `1px solid ${accentAt(0.15)}`,
};
