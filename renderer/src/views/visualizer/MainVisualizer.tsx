import { useRef } from 'preact/hooks';
import { useMainDrawing } from './useMainDrawing';

export interface MainVisualizerProps {
  width?: number;
  height?: number;
  isPlaying: boolean;
}

export function MainVisualizer({ width = 1000, height = 200, isPlaying }: MainVisualizerProps) {
  const canvas = useRef<HTMLCanvasElement>(null);
  useMainDrawing(canvas, width, height, isPlaying);
  return (
    <canvas
      ref={canvas}
      width={width}
      height={height}
      data-visualizer="main"
      class="main-canvas"
      style={{ width: `${width}px`, height: `${height}px` }}
    />
  );
}
