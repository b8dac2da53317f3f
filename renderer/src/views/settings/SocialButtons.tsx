import { Cloud, Globe, Smartphone } from 'lucide-preact';
import type { ComponentType } from 'preact';
import { useStores } from '../../app/context';
import { STATION_LINKS } from '../../config/builtins';
import { Facebook, Instagram } from '../icons/brandIcons';
import { Section } from './Section';

const LINKS: ReadonlyArray<{
  label: string;
  Icon: ComponentType<{ size?: number; color?: string }>;
  color: string;
  url: string;
}> = [
  { label: 'Website', Icon: Globe, color: 'var(--saffron)', url: STATION_LINKS.website },
  { label: 'Facebook', Icon: Facebook, color: '#3b82f6', url: STATION_LINKS.facebook },
  { label: 'Instagram', Icon: Instagram, color: '#ec4899', url: STATION_LINKS.instagram },
  { label: 'Android App', Icon: Smartphone, color: '#22c55e', url: STATION_LINKS.googlePlay },
  { label: 'Hosting', Icon: Cloud, color: '#64748b', url: STATION_LINKS.hosting },
];

export function SocialButtons() {
  const { bridge } = useStores();
  return (
    <Section title="Social">
      <div class="flex flex-wrap gap-2">
        {LINKS.map(({ label, Icon, color, url }) => (
          <button
            key={label}
            type="button"
            class="flex items-center gap-2 rounded-xl border border-[var(--border)] bg-[var(--bg-card)] px-4 py-2.5 text-sm text-[var(--text-primary)]"
            onClick={() => void bridge.openExternal(url)}
          >
            <Icon size={16} color={color} />
            {label}
          </button>
        ))}
      </div>
    </Section>
  );
}
