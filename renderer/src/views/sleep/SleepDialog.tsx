import { useStores } from '../../app/context';

// Stand-in until the dialog is built: a backdrop that closes on click.
export function SleepDialog() {
  const { ui } = useStores();
  return (
    <div
      class="fixed inset-0 z-50 flex items-center justify-center bg-black/60"
      onClick={() => ui.getState().setShowSleepModal(false)}
    />
  );
}
