import { RefreshCw, WifiOff } from 'lucide-preact';
import type { StreamNotice } from '../../stores/streamNotice';

interface StreamNoticeLineProps {
  notice: StreamNotice;
  line: string;
  testId: string;
  /** The text's size and spacing where it stands. */
  class: string;
  iconSize: number;
}

/** Why there is no sound, in one line, with an icon that tells a wait from a stop. */
export function StreamNoticeLine({ notice, line, testId, class: look, iconSize }: StreamNoticeLineProps) {
  const Icon = notice === 'reconnecting' ? RefreshCw : WifiOff;
  return (
    <p
      data-testid={testId}
      data-notice={notice}
      class={`flex min-w-0 items-center gap-1.5 text-[var(--notice-text)] ${look}`}
      title={line}
    >
      <Icon size={iconSize} class={`shrink-0${notice === 'reconnecting' ? ' animate-spin' : ''}`} aria-hidden="true" />
      <span class="min-w-0">{line}</span>
    </p>
  );
}
