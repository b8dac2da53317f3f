import { ChevronRight, Code, FlaskConical, LayoutGrid, Lock } from 'lucide-preact';
import { useStores } from '../../app/context';
import { useStore } from '../../stores/useStore';
import { OptionGroup } from './OptionGroup';
import { CAROUSEL_MODES, VISUALIZER_STYLES, carouselModeLabel, visualizerStyleLabel } from './options';

function DeveloperDivider() {
  const line = <div class="h-px flex-1 bg-[var(--border)]" />;
  return (
    <div class="flex items-center gap-3">
      {line}
      <span class="flex items-center gap-1.5 text-[10px] font-semibold uppercase tracking-widest text-[var(--saffron)]">
        <Code size={11} />
        Developer Options
        <FlaskConical size={11} />
      </span>
      {line}
    </div>
  );
}

export function DeveloperOptions() {
  const { ui } = useStores();
  const visualizerStyle = useStore(ui, (s) => s.visualizerStyle);
  const carouselMode = useStore(ui, (s) => s.carouselMode);

  return (
    <section class="flex flex-col gap-3" aria-label="Developer Options">
      <DeveloperDivider />
      <OptionGroup
        title="Visualizer Style"
        description="Choose how the audio visualizer displays frequency data."
        Icon={LayoutGrid}
        options={VISUALIZER_STYLES}
        value={visualizerStyle}
        activeLabel={visualizerStyleLabel(visualizerStyle)}
        onChoose={(style) => ui.getState().setVisualizerStyle(style)}
      />
      <OptionGroup
        title="Home Carousel Mode"
        description="Controls what appears in the home-screen carousel and feed."
        Icon={LayoutGrid}
        options={CAROUSEL_MODES}
        value={carouselMode}
        activeLabel={carouselModeLabel(carouselMode)}
        onChoose={(mode) => ui.getState().setCarouselMode(mode)}
      />
      <button
        type="button"
        class="flex w-full items-center gap-2 rounded-lg border border-[var(--border)] px-3 py-2 text-xs text-[var(--text-tertiary)]"
        onClick={() => ui.getState().lockDevMode()}
      >
        <Lock size={12} />
        Hide developer options
        <ChevronRight size={12} class="ml-auto" />
      </button>
    </section>
  );
}
