import type { Notice } from '../../promotions/document';

export const NOTICE_SEPARATOR = '   •   ';
/** Non-breaking, so the gap between the two copies keeps its width where blanks collapse. */
export const COPY_GAP = '\u00a0'.repeat(6);

/** The notices twice in a row: scrolling by half the line then shows the same picture again. */
export function marqueeText(notices: readonly Notice[]): string {
  const once = notices.map((n) => n.text).join(NOTICE_SEPARATOR);
  return `${once}${COPY_GAP}${once}`;
}
