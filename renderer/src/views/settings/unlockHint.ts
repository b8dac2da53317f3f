/** "(3 taps to unlock)" once counting has begun; nothing before the first tap. */
export function unlockHint(tapCount: number, threshold: number): string | null {
  if (tapCount <= 0) return null;
  const left = threshold - tapCount;
  return `(${left} tap${left === 1 ? '' : 's'} to unlock)`;
}
