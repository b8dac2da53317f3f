import { Moon, Sun } from 'lucide-preact';
import { useStores } from '../../app/context';
import { useStore } from '../../stores/useStore';

// The light theme's track: a grey that shows on the light sidebar (the dark one is the accent).
const LIGHT_TRACK = 'rgba(0,0,0,0.15)';
const SUN_AMBER = '#F59E0B';

export function ThemeSwitch() {
  const { ui } = useStores();
  const light = useStore(ui, (s) => s.theme === 'light');
  return (
    <button
      type="button"
      role="switch"
      aria-checked={!light}
      aria-label="Dark theme"
      data-testid="theme-switch"
      class="flex w-full items-center justify-between rounded-lg border border-[var(--border-accent)] bg-[var(--bg-card)] p-3 text-sm text-[var(--text-secondary)]"
      onClick={() => ui.getState().toggleTheme()}
    >
      <span class="flex items-center gap-2">
        {light ? <Sun size={16} color={SUN_AMBER} /> : <Moon size={16} />}
        <span>{light ? 'Light' : 'Dark'}</span>
      </span>
      <span
        data-testid="theme-track"
        class="relative h-5 w-10 rounded-full transition-all duration-300"
        style={{ background: light ? LIGHT_TRACK : 'var(--saffron)' }}
      >
        <span
          data-testid="theme-knob"
          class="absolute top-0.5 h-4 w-4 rounded-full bg-white transition-all duration-300"
          style={{ left: light ? '2px' : '20px' }}
        />
      </span>
    </button>
  );
}
