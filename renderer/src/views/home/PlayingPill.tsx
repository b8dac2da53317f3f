export function PlayingPill() {
  return (
    <div
      data-testid="playing-pill"
      class="absolute bottom-3 left-3 flex items-center gap-1.5 rounded-full bg-black/50 px-2.5 py-1 backdrop-blur-sm"
    >
      <div class="playing-bars h-[12px]">
        {[0, 1, 2, 3].map((i) => (
          <span key={i} class="w-[2px]" />
        ))}
      </div>
      <span class="text-[10px] font-medium uppercase tracking-wider text-white/80">Playing</span>
    </div>
  );
}
