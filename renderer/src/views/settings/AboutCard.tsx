import { useStores } from '../../app/context';
import { STATION_NAME, STATION_TAGLINE } from '../../config/builtins';
import { UpdateDialog } from './UpdateDialog';
import { useUpdateCheck } from './useUpdateCheck';
import { VersionLine } from './VersionLine';
import { VersionTap } from './VersionTap';

const HOME_TOWN = 'Kandy';
const COUNTRY = 'Sri Lanka';
const CREDIT = 'Streaming and app by Lumra Digital Services';

export function AboutCard() {
  const { bridge } = useStores();
  const [offer, dismiss] = useUpdateCheck(bridge.platform);

  return (
    <div class="flex flex-col items-center gap-3 rounded-xl border border-[var(--border)] bg-[var(--bg-card)] p-6 text-center">
      <img src="./assets/icon.png" alt="" width={64} height={64} class="h-16 w-16 rounded-full shadow-lg" />
      <div>
        <div class="font-display text-lg font-semibold text-[var(--text-heading)]">{STATION_NAME}</div>
        <div class="text-sm text-[var(--text-secondary)]">{STATION_TAGLINE}</div>
      </div>
      <VersionTap />
      <p class="max-w-md text-xs leading-relaxed text-[var(--text-tertiary)]">
        Dedicated to spreading the teachings of the Buddha — nurturing peace, mindfulness, and wisdom through continuous
        live broadcasts from {HOME_TOWN}, {COUNTRY}.
      </p>
      <p class="mt-2 text-[10px] text-[var(--text-tertiary)]">
        © {new Date().getFullYear()} {STATION_NAME} · {CREDIT}
      </p>
      {offer ? <UpdateDialog offer={offer} onLater={dismiss} /> : <VersionLine />}
    </div>
  );
}
