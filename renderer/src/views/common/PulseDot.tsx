import { useEffect, useRef } from 'preact/hooks';
import { useStores } from '../../app/context';

interface PulseDotProps {
  class: string;
  /** The opacity at the dimmest point of a pulse. */
  low?: number;
  'data-testid'?: string;
}

/** A live marker's dot, pulsing with the page's pulse clock. */
export function PulseDot({ class: className, low = 0.5, 'data-testid': testId }: PulseDotProps) {
  const { pulse } = useStores();
  const ref = useRef<HTMLSpanElement>(null);
  useEffect(() => (ref.current ? pulse.add(ref.current, low) : undefined), [pulse, low]);
  return <span ref={ref} data-testid={testId} data-pulse="" aria-hidden="true" class={className} />;
}
