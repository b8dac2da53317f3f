// The icon set carries no brand marks, so these two are drawn here in its outline style.
interface MarkProps {
  size?: number;
  color?: string;
}

const outline = (size: number, color: string) => ({
  width: size,
  height: size,
  viewBox: '0 0 24 24',
  fill: 'none',
  stroke: color,
  'stroke-width': 2,
  'stroke-linecap': 'round' as const,
  'stroke-linejoin': 'round' as const,
  'aria-hidden': true,
});

export function FacebookMark({ size = 24, color = 'currentColor' }: MarkProps) {
  return (
    <svg {...outline(size, color)}>
      <path d="M18 2h-3a5 5 0 0 0-5 5v3H7v4h3v8h4v-8h3l1-4h-4V7a1 1 0 0 1 1-1h3z" />
    </svg>
  );
}

export function InstagramMark({ size = 24, color = 'currentColor' }: MarkProps) {
  return (
    <svg {...outline(size, color)}>
      <rect x="2" y="2" width="20" height="20" rx="5" ry="5" />
      <path d="M16 11.37A4 4 0 1 1 12.63 8 4 4 0 0 1 16 11.37z" />
      <line x1="17.5" x2="17.51" y1="6.5" y2="6.5" />
    </svg>
  );
}
