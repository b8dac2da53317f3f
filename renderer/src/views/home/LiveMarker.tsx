import { PulseDot } from '../common/PulseDot';

export function LiveMarker() {
  return (
    <div class="flex items-center gap-2">
      <PulseDot class="h-2 w-2 rounded-full bg-red-500" />
      <span class="text-xs font-semibold uppercase tracking-widest text-red-500">Live Broadcast</span>
    </div>
  );
}
