import { Cloud, Globe, Smartphone } from 'lucide-preact';
import { useStores } from '../../app/context';
import { STATION_LINKS } from '../../config/builtins';
import { Facebook, Instagram } from '../icons/brandIcons';
import { Divider, SectionLabel } from './SidebarButton';

const LINKS = [
  { label: 'Website', icon: Globe, url: STATION_LINKS.website },
  { label: 'Facebook', icon: Facebook, url: STATION_LINKS.facebook },
  { label: 'Instagram', icon: Instagram, url: STATION_LINKS.instagram },
  { label: 'Android App', icon: Smartphone, url: STATION_LINKS.googlePlay },
  { label: 'Hosting By', icon: Cloud, url: STATION_LINKS.hosting },
] as const;

export function SocialLinks() {
  const { bridge } = useStores();
  return (
    <div class="px-3 pb-4">
      <Divider />
      <SectionLabel>Socials</SectionLabel>
      {LINKS.map(({ label, icon: Icon, url }) => (
        <button
          key={label}
          type="button"
          data-testid={`social-${label}`}
          class="flex w-full items-center gap-3 rounded-lg px-3 py-2 text-xs transition-all duration-200 text-[var(--text-secondary)] hover:bg-[var(--bg-card-hover)]"
          // the result is ignored: a failed open simply does nothing
          onClick={() => void bridge.openExternal(url)}
        >
          <Icon size={14} />
          <span>{label}</span>
        </button>
      ))}
    </div>
  );
}
