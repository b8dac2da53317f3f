interface ToggleSwitchProps {
  on: boolean;
  label: string;
  onToggle: () => void;
}

export function ToggleSwitch({ on, label, onToggle }: ToggleSwitchProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label={label}
      class="relative h-6 w-11 shrink-0 rounded-full transition-colors duration-300"
      style={{ background: on ? 'var(--saffron)' : 'var(--border-accent)' }}
      onClick={onToggle}
    >
      <span
        class="absolute top-0.5 h-5 w-5 rounded-full bg-white shadow transition-[left] duration-300"
        style={{ left: on ? '22px' : '2px' }}
      />
    </button>
  );
}
