import { describe, expect, it } from 'vitest';
import { fillSyntheticSpectrum, spectrumPayload } from '../src/stores/spectrum';

describe('synthetic spectrum', () => {
  // Worked by hand from the formula: at t = 0 only the hump and the ripple term differ.
  it.each([
    [0, 0, 110], // u = 0.5, w = 0.85: (90 + 40) * 0.85 = 110.5
    [64, 0, 159], // r = 0.5: a=.4 sin 3, b=.3 sin 2, c=.2 sin 4, d=.15 sin(1088 mod 360 = 8)
  ])('band %s at t=%s is %s', (band, t, expected) => {
    const buffer = fillSyntheticSpectrum(new Uint8Array(128), t);
    expect(buffer[band]).toBe(expected);
  });

  it('stays between about 30 and 224 and moves with time', () => {
    const buffer = new Uint8Array(128);
    let min = 255;
    let max = 0;
    for (let step = 0; step < 400; step++) {
      fillSyntheticSpectrum(buffer, 1_780_000_000 + step * 0.37);
      min = Math.min(min, ...buffer);
      max = Math.max(max, ...buffer);
    }
    expect(min).toBeGreaterThanOrEqual(25);
    expect(max).toBeLessThanOrEqual(230);
    expect(max - min).toBeGreaterThan(100);
    const a = Array.from(fillSyntheticSpectrum(new Uint8Array(128), 10));
    const b = Array.from(fillSyntheticSpectrum(new Uint8Array(128), 10.5));
    expect(a).not.toEqual(b);
  });

  it('fills the given buffer in place, whatever its length', () => {
    const buffer = new Uint8Array(7);
    expect(fillSyntheticSpectrum(buffer, 3)).toBe(buffer);
    expect(buffer.some((v) => v > 0)).toBe(true);
  });

  it('the payload is a JSON array of the entries in order', () => {
    expect(spectrumPayload(Uint8Array.from([0, 7, 255]))).toBe('[0,7,255]');
    expect(JSON.parse(spectrumPayload(new Uint8Array(128)))).toHaveLength(128);
  });
});
