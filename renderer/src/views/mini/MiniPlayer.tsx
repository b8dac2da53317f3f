import { useRef } from 'preact/hooks';
import { GripHorizontal, LoaderCircle, Maximize2, Pause, Play, X } from 'lucide-preact';
import { useStores } from '../../app/context';
import { PulseDot } from '../common/PulseDot';
import { usePictureFailed } from '../common/usePictureFailed';
import { STATION_NATIVE_NAME } from '../../config/builtins';
import { NOTICE_WORDS } from '../../stores/streamNotice';
import { useStore } from '../../stores/useStore';
import { artistText, playIcon, titleText } from '../main/playerBarRules';
import { MiniVisualizer } from '../visualizer/MiniVisualizer';
import { useWholeRepaint } from './useWholeRepaint';
import './miniPlayer.css';

// The grip is an icon's colour, not a style; the card's other fixed colours are in miniPlayer.css.
const GRIP_COLOUR = 'rgba(255,255,255,0.18)';

export function MiniArt({ artUrl }: { artUrl: string }) {
  const [failed, onError] = usePictureFailed(artUrl);
  return (
    <div
      data-testid="mini-art"
      class="mini-art h-[68px] w-[68px] shrink-0 self-center overflow-hidden rounded-[10px] bg-surface-50"
    >
      {artUrl && !failed ? (
        <img src={artUrl} alt="" class="h-full w-full object-cover" onError={onError} />
      ) : (
        <div data-testid="mini-art-fallback" class="station-gradient flex h-full w-full items-center justify-center">
          <img src="./assets/icon.png" alt="" class="h-[38px] w-[38px] object-contain opacity-[0.85]" />
        </div>
      )}
    </div>
  );
}

/** The mini player card: mirrors the main window, drives it with "togglePlay". */
export function MiniPlayer() {
  const { mirror, bridge } = useStores('mini');
  const record = useStore(mirror, (s) => s.nowPlaying);
  const isPlaying = useStore(mirror, (s) => s.isPlaying);
  const isLoading = useStore(mirror, (s) => s.isLoading);
  const icon = useStore(mirror, playIcon);
  const notice = useStore(mirror, (s) => s.notice);
  const leave = () => void bridge.closeMiniPlayer().catch(() => undefined);
  const card = useRef<HTMLDivElement>(null);
  const title = titleText(record, STATION_NATIVE_NAME);
  const artist = artistText(record);
  useWholeRepaint(card, `${title}\n${artist}`);

  return (
    <div class="flex h-screen w-screen items-center justify-center overflow-hidden bg-transparent">
      <div ref={card} data-testid="mini-card" class="mini-card flex h-[120px] w-[340px] flex-col overflow-hidden">
        <div
          data-testid="mini-drag"
          data-drag-region
          class="drag-region mini-strip flex h-[22px] shrink-0 cursor-move items-center justify-center"
        >
          <GripHorizontal size={13} color={GRIP_COLOUR} />
        </div>
        <div class="no-drag flex min-h-0 flex-1 items-stretch gap-[10px] px-[10px] pb-[10px]">
          <MiniArt artUrl={record?.artUrl ?? ''} />
          <div class="flex min-w-0 flex-1 flex-col justify-between">
            <div>
              <div class="mb-[2px] flex items-center gap-[5px]">
                <PulseDot class="mini-live-dot h-[5px] w-[5px] rounded-full" low={0.35} />
                {/* Where "Live" stands, the one word that says why there is no sound. */}
                <span
                  data-testid="mini-live-word"
                  data-notice={notice ?? undefined}
                  class={`text-[8px] font-bold uppercase tracking-[0.14em] ${notice ? 'mini-notice-word' : 'text-red-400'}`}
                >
                  {notice ? NOTICE_WORDS[notice] : 'Live'}
                </span>
              </div>
              <p data-testid="mini-title" class="mini-title truncate text-[12px] font-semibold leading-[1.3]">
                {title}
              </p>
              <p data-testid="mini-artist" class="mini-artist truncate text-[10px] leading-[1.3]">
                {artist}
              </p>
            </div>
            <div class="flex items-end gap-[7px]">
              <button
                type="button"
                data-testid="mini-play"
                data-icon={icon}
                aria-label={icon === 'pause' ? 'Pause' : 'Play'}
                // Not `disabled`: that would take the keyboard's focus away during every start.
                aria-disabled={isLoading}
                class={`mini-play flex h-[30px] w-[30px] shrink-0 cursor-pointer items-center justify-center rounded-full border-0 text-white${isPlaying ? ' mini-play-on' : ''}`}
                onClick={() => {
                  if (!mirror.getState().isLoading) mirror.getState().togglePlay();
                }}
              >
                {icon === 'loader' && <LoaderCircle size={13} class="mini-spin" />}
                {icon === 'pause' && <Pause size={13} />}
                {icon === 'play' && <Play size={13} class="ml-px" />}
              </button>
              <div class="h-[26px] min-w-0 flex-1 self-end pb-px">
                <MiniVisualizer />
              </div>
              <div class="flex items-end gap-px pb-px">
                <button
                  type="button"
                  title="Expand"
                  data-testid="mini-expand"
                  class="mini-expand cursor-pointer rounded-[6px] border-0 bg-transparent p-[5px] leading-[0]"
                  onClick={leave}
                >
                  <Maximize2 size={14} />
                </button>
                <button
                  type="button"
                  title="Close"
                  data-testid="mini-close"
                  class="mini-close cursor-pointer rounded-[6px] border-0 p-[5px] leading-[0]"
                  onClick={leave}
                >
                  <X size={14} />
                </button>
              </div>
            </div>
          </div>
        </div>
      </div>
    </div>
  );
}
