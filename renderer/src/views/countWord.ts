/**
 * The word that follows a count: the singular for exactly one ("1 listener", "1 minute"), the
 * plural for any other number, none included ("0 listeners", "2 minutes").
 */
export function countWord(count: number, singular: string, plural = `${singular}s`): string {
  return count === 1 ? singular : plural;
}
