import { useRef, useState } from 'preact/hooks';
import { useStores } from '../../app/context';
import { useStore } from '../../stores/useStore';
import { useDialogFocus } from '../dialog/useDialogFocus';
import { CustomDuration } from './CustomDuration';
import { QuickSetGrid } from './QuickSetGrid';
import { SleepDialogHeader } from './SleepDialogHeader';
import { TimerActiveBox } from './TimerActiveBox';

const DEFAULT_CUSTOM_MINUTES = 30;

// Drawn only while the dialog is open, so the custom duration starts again at 30 each time.
// The card keeps its own dark colours in either theme.
export function SleepDialog() {
  const { player, ui } = useStores('main');
  const active = useStore(player, (s) => s.sleepTimer.active);
  const remainingSeconds = useStore(player, (s) => s.sleepTimer.remainingSeconds);
  const [customMinutes, setCustomMinutes] = useState(DEFAULT_CUSTOM_MINUTES);
  const card = useRef<HTMLDivElement>(null);

  const close = () => ui.getState().setShowSleepModal(false);
  useDialogFocus(card, close);
  const start = (minutes: number) => {
    player.getState().setSleepTimer(minutes);
    close();
  };
  const cancel = () => {
    player.getState().cancelSleepTimer();
    close();
  };

  return (
    <div class="fixed inset-0 z-50 flex items-center justify-center">
      <div data-testid="sleep-backdrop" class="absolute inset-0 bg-black/60 backdrop-blur-sm" onClick={close} />
      <div
        ref={card}
        role="dialog"
        aria-modal="true"
        aria-label="Sleep Timer"
        tabIndex={-1}
        class="outline-none animate-fade-in relative w-[380px] rounded-2xl border border-white/[0.08] bg-surface-50 shadow-2xl shadow-black/40"
      >
        <SleepDialogHeader onClose={close} />
        <div class="flex flex-col gap-5 p-5">
          {active && <TimerActiveBox remainingSeconds={remainingSeconds} onCancel={cancel} />}
          <QuickSetGrid onChoose={start} />
          <CustomDuration minutes={customMinutes} onChange={setCustomMinutes} onSet={() => start(customMinutes)} />
        </div>
      </div>
    </div>
  );
}
