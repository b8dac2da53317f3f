import { useStores } from '../../app/context';
import { APP_VERSION } from '../../config/builtins';
import { DEV_UNLOCK_TAPS } from '../../stores/uiStore';
import { useStore } from '../../stores/useStore';
import { unlockHint } from './unlockHint';

// The hidden way into the developer options: repeated taps on the version text.
export function VersionTap() {
  const { ui } = useStores();
  const unlocked = useStore(ui, (s) => s.devModeUnlocked);
  const taps = useStore(ui, (s) => s.devTapCount);
  const hint = unlocked ? null : unlockHint(taps, DEV_UNLOCK_TAPS);

  return (
    <button
      type="button"
      data-testid="version-tap"
      class="select-none text-xs"
      style={{ color: unlocked ? 'var(--saffron)' : 'var(--text-tertiary)' }}
      onClick={() => ui.getState().tapVersion()}
    >
      {unlocked ? `\u2699 Version ${APP_VERSION} \u00b7 Dev mode active` : `Version ${APP_VERSION}`}
      {hint && <span class="ml-2 opacity-40">{hint}</span>}
    </button>
  );
}
