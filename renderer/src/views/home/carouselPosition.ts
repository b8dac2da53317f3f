// Slide positions. Every step wraps modulo the count, so a position taken from a longer list
// is brought into range the same way: a list that shrinks under the shown slide wraps round.

export function wrapPosition(position: number, count: number): number {
  if (count <= 0) return 0;
  return ((position % count) + count) % count;
}

export function nextPosition(position: number, count: number): number {
  return wrapPosition(position + 1, count);
}

export function previousPosition(position: number, count: number): number {
  return wrapPosition(position - 1, count);
}
