export const SPECTRUM_LENGTH = 128;

/** Fills `buffer` in place with the clock-driven imitation spectrum for time `t` (seconds). */
export function fillSyntheticSpectrum(buffer: Uint8Array, t: number): Uint8Array {
  const length = buffer.length;
  for (let n = 0; n < length; n++) {
    const r = n / length;
    const a = Math.sin(2 * t + 6 * r) * 0.4;
    const b = Math.sin(3 * t + 4 * r) * 0.3;
    const c = Math.sin(1.5 * t + 8 * r) * 0.2;
    // The remainder is an angle in radians, not degrees: it is what gives the fast ripple.
    const d = Math.sin((17 * n + 100 * t) % 360) * 0.15;
    const u = (a + b + c + d) * 0.5 + 0.5;
    const w = 1 - Math.abs(r - 0.5) * 0.3;
    const value = (u * 180 + 40) * w;
    buffer[n] = Math.trunc(Math.min(255, Math.max(0, value)));
  }
  return buffer;
}

/** The relayed form: a JSON array of whole numbers, lowest band first. */
export function spectrumPayload(buffer: Uint8Array): string {
  return `[${buffer.join(',')}]`;
}
