import { PulseDot } from '../common/PulseDot';

export function LiveMarker() {
  return (
    <div class="flex items-center gap-2">
      <PulseDot class="h-2 w-2 rounded-full" style={{ background: '#ef4444' }} />
      <span class="text-xs font-semibold uppercase tracking-widest" style={{ color: '#ef4444' }}>
        Live Broadcast
      </span>
    </div>
  );
}
