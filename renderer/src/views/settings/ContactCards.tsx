import { Mail, MapPin, Phone } from 'lucide-preact';
import { CONTACT } from '../../config/builtins';
import { Section } from './Section';

const CARDS = [
  { label: 'Address', Icon: MapPin, value: CONTACT.address },
  { label: 'Phone', Icon: Phone, value: CONTACT.phone },
  { label: 'Phone', Icon: Phone, value: CONTACT.phone2 },
  { label: 'Email', Icon: Mail, value: CONTACT.email },
];

export function ContactCards() {
  return (
    <Section title="Contact">
      <div class="grid grid-cols-1 gap-2 sm:grid-cols-2">
        {CARDS.map(({ label, Icon, value }, i) => (
          <div key={i} class="flex items-center gap-3 rounded-xl border border-[var(--border)] bg-[var(--bg-card)] p-4">
            <Icon size={16} color="var(--saffron)" class="shrink-0" />
            <div class="min-w-0">
              <div class="text-xs text-[var(--text-tertiary)]">{label}</div>
              <div class="break-words text-sm text-[var(--text-primary)]">{value}</div>
            </div>
          </div>
        ))}
      </div>
    </Section>
  );
}
