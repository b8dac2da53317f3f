import { BellOff, Moon, PictureInPicture2 } from 'lucide-preact';
import { useRef } from 'preact/hooks';
import { useStores } from '../../app/context';
import { PulseDot } from '../common/PulseDot';
import { STATION_NAME, STATION_NATIVE_NAME } from '../../config/builtins';
import { useStore } from '../../stores/useStore';
import { Divider, SectionLabel, SidebarButton } from './SidebarButton';
import { SocialLinks } from './SocialLinks';
import { TABS, tabId, TAB_PANEL_ID } from './tabs';
import { ThemeSwitch } from './ThemeSwitch';
import { useOverflowCue } from './useOverflowCue';

const ACTIVE_TAB = { background: 'rgba(196, 94, 26, 0.12)', color: 'var(--saffron)' };
const SLEEP_ACTIVE = { background: 'rgba(212, 168, 83, 0.12)', color: 'var(--gold)' };
export const DND_ACTIVE = { background: 'rgba(139, 26, 26, 0.12)', color: 'var(--maroon-text)' };

/** Whole minutes left, rounded down: "0m" in the last minute. */
export function sleepPillText(remainingSeconds: number): string {
  return `${Math.floor(remainingSeconds / 60)}m`;
}

// Arrow keys move between the tabs as in any tab list; Tab still visits each of them, and
// Enter or Space chooses one.
const TAB_KEYS: Record<string, (index: number, count: number) => number> = {
  ArrowDown: (i, n) => (i + 1) % n,
  ArrowUp: (i, n) => (i - 1 + n) % n,
  Home: () => 0,
  End: (_, n) => n - 1,
};

function moveBetweenTabs(event: KeyboardEvent) {
  const step = TAB_KEYS[event.key];
  const list = event.currentTarget as HTMLElement;
  const tabs = [...list.querySelectorAll<HTMLElement>('[role="tab"]')];
  const index = tabs.indexOf(document.activeElement as HTMLElement);
  if (!step || index < 0) return;
  event.preventDefault();
  tabs[step(index, tabs.length)].focus();
}

export function Sidebar() {
  const { ui, player, bridge } = useStores('main');
  const activeTab = useStore(ui, (s) => s.activeTab);
  const sleepActive = useStore(player, (s) => s.sleepTimer.active);
  const sleepMinutes = useStore(player, (s) => sleepPillText(s.sleepTimer.remainingSeconds));
  const dnd = useStore(player, (s) => s.dndMode);
  const scroller = useRef<HTMLDivElement>(null);
  const mark = useRef<HTMLDivElement>(null);
  const foot = useRef<HTMLDivElement>(null);
  const cue = useOverflowCue(scroller, mark, foot);

  return (
    <aside
      data-testid="sidebar"
      class="sidebar relative flex w-[200px] shrink-0 flex-col border-r border-[var(--border)] bg-[var(--bg-sidebar)]"
    >
      <div
        ref={scroller}
        data-testid="sidebar-scroll"
        class="sidebar-scroll relative flex min-h-0 flex-1 flex-col overflow-y-auto"
      >
        <div class="flex items-center gap-3 p-5 pb-3">
          <img src="./assets/icon.png" alt={STATION_NAME} class="h-10 w-10 rounded-full shadow-lg" />
          <div class="min-w-0">
            <p class="text-sm font-semibold text-[var(--text-primary)]">{STATION_NATIVE_NAME}</p>
            <p class="text-[10px] uppercase text-[var(--text-tertiary)]">Online Radio</p>
          </div>
        </div>

        <nav class="flex-1 px-3">
          <SectionLabel>Menu</SectionLabel>
          <div
            class="space-y-1"
            role="tablist"
            aria-label="Menu"
            aria-orientation="vertical"
            onKeyDown={moveBetweenTabs}
          >
            {TABS.map((tab) => (
              <SidebarButton
                key={tab.id}
                testId={`tab-${tab.id}`}
                icon={tab.icon}
                label={tab.label}
                highlight={tab.id === activeTab ? ACTIVE_TAB : null}
                onClick={() => ui.getState().setActiveTab(tab.id)}
                aria={{
                  role: 'tab',
                  id: tabId(tab.id),
                  'aria-selected': tab.id === activeTab,
                  'aria-controls': TAB_PANEL_ID,
                }}
              >
                {tab.id === 'home' && (
                  <PulseDot data-testid="live-dot" class="ml-auto h-1.5 w-1.5 rounded-full bg-red-500" />
                )}
              </SidebarButton>
            ))}
          </div>

          <Divider />
          <SectionLabel>Controls</SectionLabel>
          <div class="space-y-1">
            <SidebarButton
              testId="sleep-timer"
              icon={Moon}
              label="Sleep Timer"
              highlight={sleepActive ? SLEEP_ACTIVE : null}
              onClick={() => ui.getState().setShowSleepModal(true)}
              // No aria-haspopup: the engine then reports a combo box, and a screen reader never
              // says "button". The pill's countdown would otherwise run into the name.
              aria={sleepActive ? { 'aria-label': `Sleep Timer, ${sleepMinutes} left` } : undefined}
            >
              {sleepActive && (
                <span
                  data-testid="sleep-pill"
                  class="sleep-pill ml-auto rounded px-1.5 py-0.5 text-[10px] leading-4 tabular-nums"
                >
                  {sleepMinutes}
                </span>
              )}
            </SidebarButton>
            <SidebarButton
              testId="dnd"
              icon={BellOff}
              label="Do Not Disturb"
              highlight={dnd ? DND_ACTIVE : null}
              onClick={() => player.getState().toggleDnd()}
              aria={{ 'aria-pressed': dnd }}
            />
            <SidebarButton
              testId="open-mini"
              icon={PictureInPicture2}
              label="Mini Player"
              onClick={() => void bridge.openMiniPlayer().catch(() => undefined)}
            />
          </div>
        </nav>

        <div ref={mark} />
        {/* Sticks to the bottom where the column is too short, so the theme stays in reach. */}
        <div ref={foot} data-testid="sidebar-foot" class="sidebar-foot sticky bottom-0 z-[1] px-3">
          <Divider />
          <ThemeSwitch />
        </div>
        <SocialLinks />
      </div>
      <div
        data-testid="sidebar-fade"
        aria-hidden="true"
        class="sidebar-fade pointer-events-none absolute inset-x-0 h-8 transition-opacity duration-200"
        style={{
          bottom: `${cue.above}px`,
          opacity: cue.more ? 1 : 0,
        }}
      />
    </aside>
  );
}
