import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act } from 'preact/test-utils';
import { useStores } from '../src/app/context';
import { useStore } from '../src/stores/useStore';
import { SleepDialog } from '../src/views/sleep/SleepDialog';
import { formatRemaining } from '../src/views/sleep/remainingTime';
import { mountView } from './viewHarness';

describe('remaining-time text', () => {
  it.each([
    [3725, '1h 2m 5s'],
    [3600, '1h 0m 0s'],
    [125, '2m 5s'],
    [60, '1m 0s'],
    [59, '59s'],
    [0, '0s'],
  ])('%i seconds read %s', (seconds, text) => {
    expect(formatRemaining(seconds)).toBe(text);
  });
});

// As the main layout shows it: only while the preference says so.
function DialogGate() {
  const { ui } = useStores();
  return useStore(ui, (s) => s.showSleepModal) ? <SleepDialog /> : null;
}

describe('sleep dialog', () => {
  let view: ReturnType<typeof mountView>;

  beforeEach(() => {
    vi.useFakeTimers();
    view = mountView(() => <DialogGate />);
    open();
  });

  afterEach(() => {
    view.player.getState().cancelSleepTimer();
    view.unmount();
    vi.useRealTimers();
  });

  const open = () => act(() => view.ui.getState().setShowSleepModal(true));
  const isOpen = () => view.all('[role="dialog"]').length === 1;
  const timer = () => view.player.getState().sleepTimer;
  const remainingText = () => view.all('[data-testid="sleep-remaining"]')[0]?.textContent ?? null;
  const slider = () => view.all('input[type="range"]')[0] as HTMLInputElement;
  const slide = (minutes: number) =>
    act(() => {
      slider().value = String(minutes);
      slider().dispatchEvent(new Event('input', { bubbles: true }));
    });
  const tick = (ms: number) =>
    act(() => {
      vi.advanceTimersByTime(ms);
    });

  it('offers the six quick choices in order, each starting its timer and closing the dialog', () => {
    const choices: Array<[string, number]> = [
      ['5 min', 5],
      ['15 min', 15],
      ['30 min', 30],
      ['45 min', 45],
      ['1 hour', 60],
      ['2 hours', 120],
    ];
    const grid = view.byText('Quick Set', 'div')!.nextElementSibling!;
    expect([...grid.querySelectorAll('button')].map((b) => b.textContent)).toEqual(choices.map(([label]) => label));
    for (const [label, minutes] of choices) {
      open();
      view.click(view.byText(label));
      expect(timer()).toMatchObject({ active: true, remainingSeconds: minutes * 60 });
      expect(isOpen()).toBe(false);
    }
  });

  it('shows a running timer counting down and replaces it with a new choice', () => {
    expect(remainingText()).toBeNull();
    view.click(view.byText('5 min'));
    open();
    expect(view.byText('Timer Active', 'div')).toBeDefined();
    expect(remainingText()).toBe('5m 0s');
    tick(1000);
    expect(remainingText()).toBe('4m 59s');

    view.click(view.byText('2 hours'));
    expect(isOpen()).toBe(false);
    expect(timer().remainingSeconds).toBe(7200);
    tick(3000);
    // one ticker only: three seconds later exactly three are gone
    expect(timer().remainingSeconds).toBe(7197);
  });

  it.each([
    [1, 60],
    [180, 10800],
    [95, 5700],
  ])('"Set" with the slider at %i starts a timer of %i seconds', (minutes, seconds) => {
    slide(minutes);
    expect(view.all('[data-testid="sleep-custom-minutes"]')[0].textContent).toBe(String(minutes));
    view.click(view.byText('Set'));
    expect(timer()).toMatchObject({ active: true, remainingSeconds: seconds });
    expect(isOpen()).toBe(false);
  });

  it.each([
    [1, '1 minute'],
    [2, '2 minutes'],
    [30, '30 minutes'],
    [180, '180 minutes'],
  ])('the custom duration at %i reads "%s"', (minutes, text) => {
    slide(minutes);
    const number = view.all('[data-testid="sleep-custom-minutes"]')[0].textContent;
    const unit = view.all('[data-testid="sleep-custom-unit"]')[0].textContent;
    expect(`${number} ${unit}`).toBe(text);
  });

  it('keeps the slider within 1 to 180 and starts it at 30 at every opening', () => {
    expect([slider().min, slider().max, slider().step, slider().value]).toEqual(['1', '180', '1', '30']);
    slide(95);
    view.click(view.all('button[aria-label="Close"]')[0]);
    expect(isOpen()).toBe(false);
    open();
    expect(slider().value).toBe('30');
    expect(view.all('[data-testid="sleep-custom-minutes"]')[0].textContent).toBe('30');
  });

  it('closes on the backdrop but not on a click inside the card, and starts nothing', () => {
    view.click(view.byText('Custom', 'div'));
    expect(isOpen()).toBe(true);
    view.click(view.all('[data-testid="sleep-backdrop"]')[0]);
    expect(isOpen()).toBe(false);
    expect(timer().active).toBe(false);
  });

  it('"Cancel Timer" stops the timer and closes the dialog', () => {
    act(() => view.player.getState().setSleepTimer(45));
    view.click(view.byText('Cancel Timer'));
    expect(timer()).toEqual({ active: false, endTime: null, remainingSeconds: 0 });
    expect(isOpen()).toBe(false);
  });

  it('drops the timer box but stays open when the timer runs out', () => {
    act(() => view.player.getState().setSleepTimer(2 / 60));
    open();
    expect(remainingText()).toBe('2s');
    tick(2000);
    expect(timer().active).toBe(false);
    expect(remainingText()).toBeNull();
    expect(isOpen()).toBe(true);
  });
});
