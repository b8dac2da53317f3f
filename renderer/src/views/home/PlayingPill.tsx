export function PlayingPill() {
  return (
    <div
      data-testid="playing-pill"
      class="absolute bottom-3 left-3 flex items-center gap-1.5 rounded-full px-2.5 py-1 backdrop-blur-sm"
      style={{ background: 'rgba(0,0,0,0.5)' }}
    >
      <div class="playing-bars" style={{ height: '12px' }}>
        {[0, 1, 2, 3].map((i) => (
          <span key={i} style={{ width: '2px' }} />
        ))}
      </div>
      <span class="text-[10px] font-medium uppercase tracking-wider" style={{ color: 'rgba(255,255,255,0.8)' }}>
        Playing
      </span>
    </div>
  );
}
