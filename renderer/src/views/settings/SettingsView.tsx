import { useStores } from '../../app/context';
import { useStore } from '../../stores/useStore';
import { AboutCard } from './AboutCard';
import { ContactCards } from './ContactCards';
import { DeveloperOptions } from './DeveloperOptions';
import { HostingBadge } from './HostingBadge';
import { SocialButtons } from './SocialButtons';
import { SystemSection } from './SystemSection';

export function SettingsView() {
  const { ui } = useStores();
  const unlocked = useStore(ui, (s) => s.devModeUnlocked);

  return (
    <div data-testid="settings-view" class="scrollbar-hide h-full overflow-y-auto p-6">
      <div class="flex flex-col gap-6">
        <header>
          <h1 class="font-display text-xl font-semibold tracking-wide text-[var(--text-heading)]">Settings</h1>
          <p class="mt-0.5 text-sm text-[var(--text-tertiary)]">Customize your listening experience</p>
        </header>
        <SystemSection />
        <ContactCards />
        <SocialButtons />
        {unlocked && <DeveloperOptions />}
        <div>
          <AboutCard />
          <HostingBadge />
        </div>
      </div>
    </div>
  );
}
