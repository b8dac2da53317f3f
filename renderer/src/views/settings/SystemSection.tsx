import { Bell, Power, RefreshCw, Trash } from 'lucide-preact';
import { useStores } from '../../app/context';
import { browserStorage } from '../../stores/storage';
import { useStore } from '../../stores/useStore';
import { clearPageStorage } from './clearStorage';
import { Section } from './Section';
import { SettingRow } from './SettingRow';
import { ToggleSwitch } from './ToggleSwitch';
import { useAutoStart } from './useAutoStart';

// The red of a destructive action; the tile is that red at 10 %.
const RED = '#ef4444';
const CLEAR_TILE = 'rgba(239,68,68,0.1)';

export function SystemSection() {
  const { bridge, player, ui } = useStores('main');
  const [autoStart, toggleAutoStart] = useAutoStart(bridge);
  const autoReconnect = useStore(player, (s) => s.autoReconnect);
  const songNotifications = useStore(ui, (s) => s.songNotifications);

  return (
    <Section title="System">
      <div class="flex flex-col gap-2">
        <SettingRow
          icon={<Power size={16} color="var(--saffron)" />}
          tileColor="var(--tag-bg)"
          title="Start with System"
          description="Launch when your computer starts"
        >
          <ToggleSwitch on={autoStart} label="Start with System" onToggle={toggleAutoStart} />
        </SettingRow>
        <SettingRow
          icon={<RefreshCw size={16} color="var(--saffron)" />}
          tileColor="var(--tag-bg)"
          title="Reconnect automatically"
          description="Resume the stream after a dropped connection"
        >
          <ToggleSwitch
            on={autoReconnect}
            label="Reconnect automatically"
            onToggle={() => player.getState().setAutoReconnect(!autoReconnect)}
          />
        </SettingRow>
        <SettingRow
          icon={<Bell size={16} color="var(--saffron)" />}
          tileColor="var(--tag-bg)"
          title="Song notifications"
          description="Show each new song on the desktop while the player is in the background"
        >
          <ToggleSwitch
            on={songNotifications}
            label="Song notifications"
            onToggle={() => ui.getState().setSongNotifications(!songNotifications)}
          />
        </SettingRow>
        <SettingRow
          icon={<Trash size={16} color={RED} />}
          tileColor={CLEAR_TILE}
          title="Clear Cache"
          description="Free up storage space"
        >
          {/* The stores keep what they hold, so nothing changes on screen until the next start. */}
          <button
            type="button"
            class="shrink-0 rounded-lg border border-red-500/20 px-3 py-1.5 text-xs text-red-500 transition-colors hover:bg-red-500/10"
            onClick={() => clearPageStorage(browserStorage)}
          >
            Clear
          </button>
        </SettingRow>
      </div>
    </Section>
  );
}
