import { describe, expect, it } from 'vitest';
import {
  createPulseClock,
  pulseOpacity,
  PULSE_PERIOD_MS,
  PULSE_STEP_MS,
  type MotionPreference,
  type PulseTimers,
} from '../src/app/pulseClock';
import { createPresenceStore } from '../src/stores/presenceStore';

function fakeTimers() {
  let now = 0;
  const running = new Map<number, () => void>();
  let next = 1;
  const timers: PulseTimers = {
    now: () => now,
    setInterval: (run, ms) => {
      expect(ms).toBe(PULSE_STEP_MS);
      running.set(next, run);
      return next++;
    },
    clearInterval: (handle) => running.delete(handle as number),
  };
  const advance = (ms: number) => {
    now += ms;
    for (const run of running.values()) run();
  };
  return { timers, running, advance };
}

describe('the live dots pulse', () => {
  it.each([
    [0, 0.5, 1],
    [PULSE_PERIOD_MS / 2, 0.5, 0.5],
    [PULSE_PERIOD_MS / 4, 0.5, 0.75],
    [PULSE_PERIOD_MS, 0.35, 1],
    [PULSE_PERIOD_MS * 1.5, 0.35, 0.35],
  ])('at %i ms with a low of %f the dot shows %f', (now, low, expected) => {
    expect(pulseOpacity(now, low)).toBeCloseTo(expected, 5);
  });

  it('runs one timer for every dot, only while a dot exists and the window is seen', () => {
    const presence = createPresenceStore({ selfShown: true, miniShown: false });
    const t = fakeTimers();
    const clock = createPulseClock(presence, t.timers);
    const a = document.createElement('span');
    const b = document.createElement('span');
    expect(t.running.size).toBe(0);

    const removeA = clock.add(a, 0.5);
    const removeB = clock.add(b, 0.35);
    expect(t.running.size).toBe(1);
    t.advance(PULSE_PERIOD_MS / 2);
    expect([Number(a.style.opacity), Number(b.style.opacity)]).toEqual([0.5, 0.35]);

    presence.setState({ selfShown: false });
    expect(t.running.size).toBe(0);
    presence.setState({ selfShown: true });
    expect(t.running.size).toBe(1);

    removeA();
    expect(a.style.opacity).toBe('');
    expect(t.running.size).toBe(1);
    removeB();
    removeB();
    expect(t.running.size).toBe(0);
    // with no dot left, a change of presence starts nothing
    presence.setState({ selfShown: false });
    presence.setState({ selfShown: true });
    expect(t.running.size).toBe(0);
  });

  it('rests while the desktop asks for less motion: no timer, the dots at full brightness', () => {
    const presence = createPresenceStore({ selfShown: true, miniShown: false });
    const t = fakeTimers();
    let reduced = true;
    const listeners = new Set<() => void>();
    const motion: MotionPreference = {
      reduced: () => reduced,
      subscribe: (listener) => {
        listeners.add(listener);
        return () => listeners.delete(listener);
      },
    };
    const change = (to: boolean) => {
      reduced = to;
      for (const listener of listeners) listener();
    };
    const clock = createPulseClock(presence, t.timers, motion);
    const dot = document.createElement('span');

    const remove = clock.add(dot, 0.5);
    expect(t.running.size).toBe(0);
    expect(dot.style.opacity).toBe('');

    change(false);
    expect(t.running.size).toBe(1);
    t.advance(PULSE_PERIOD_MS / 2);
    expect(Number(dot.style.opacity)).toBe(0.5);

    change(true);
    expect(t.running.size).toBe(0);
    expect(dot.style.opacity, 'no dot left dimmed mid-pulse').toBe('');
    presence.setState({ selfShown: false });
    presence.setState({ selfShown: true });
    expect(t.running.size).toBe(0);

    remove();
    expect(listeners.size).toBe(0);
  });
});
