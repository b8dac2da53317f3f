import { Airplay, FlaskConical, LayoutGrid } from 'lucide-preact';
import type { ComponentType } from 'preact';

export interface Option {
  value: string;
  label: string;
  description: string;
  Icon: ComponentType<{ size?: number; color?: string }>;
}

export const VISUALIZER_STYLES: readonly Option[] = [
  {
    value: 'bars',
    label: 'Classic Bars',
    description: 'Traditional vertical bars responding to frequency.',
    Icon: LayoutGrid,
  },
  { value: 'smooth', label: 'Smooth Curve', description: 'Flowing waveform visualization.', Icon: LayoutGrid },
  { value: 'circles', label: 'Circles', description: 'Circular ripple effect visualization.', Icon: LayoutGrid },
  { value: 'waveform', label: 'Waveform', description: 'Detailed waveform with peak indicators.', Icon: LayoutGrid },
];

export const CAROUSEL_MODES: readonly Option[] = [
  {
    value: 'recent-with-ads',
    label: 'Recent + Ads',
    description: 'Shows now-playing art, promotion banners, and song history thumbnails together.',
    Icon: Airplay,
  },
  {
    value: 'ads-only',
    label: 'Ads Only',
    description:
      'Carousel shows only promotion banners from ads.json. History strip is hidden. Useful for testing promotional content.',
    Icon: FlaskConical,
  },
];

// A stored value outside the lists (hand-edited, or left by another version) still gets a
// label: the last style's, which draws the same bars as the visualizer's fallback, and the
// carousel's fallback mode.
export function visualizerStyleLabel(style: string): string {
  if (style === 'bars') return 'Classic Bars';
  if (style === 'smooth') return 'Smooth Curve';
  if (style === 'circles') return 'Circles';
  return 'Waveform';
}

export function carouselModeLabel(mode: string): string {
  return mode === 'ads-only' ? 'Ads Only' : 'Recent + Ads';
}
