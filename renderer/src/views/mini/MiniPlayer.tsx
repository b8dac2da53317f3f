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

// The mini card's own colours: the same in both themes, whatever the main window's palette.
const LIVE_RED = '#ef4444';
const NOTICE_AMBER = '#e8a25c';
const PLAYING_SHADOW = '0 0 18px rgba(196,94,26,0.65)';
const RESTING_SHADOW = '0 2px 8px rgba(196,94,26,0.30)';
const CARD = {
  background: 'rgba(12, 8, 18, 0.92)',
  border: '1px solid rgba(255,255,255,0.09)',
  boxShadow: '0 8px 40px rgba(0,0,0,0.7), 0 0 0 1px rgba(196,94,26,0.08)',
};
const STRIP_BACKGROUND = 'rgba(255,255,255,0.025)';
const GRIP_COLOUR = 'rgba(255,255,255,0.18)';
const ART_BORDER = '1px solid rgba(255,255,255,0.07)';
const TITLE_COLOUR = 'rgba(255,255,255,0.92)';
const ARTIST_COLOUR = 'rgba(255,255,255,0.32)';
const CLOSE_BACKGROUND = 'rgba(209, 0, 0, 0.7)';

export function MiniArt({ artUrl }: { artUrl: string }) {
  const [failed, onError] = usePictureFailed(artUrl);
  return (
    <div
      data-testid="mini-art"
      class="shrink-0 self-center overflow-hidden bg-surface-50"
      style={{ width: '68px', height: '68px', borderRadius: '10px', border: ART_BORDER }}
    >
      {artUrl && !failed ? (
        <img src={artUrl} alt="" class="h-full w-full object-cover" onError={onError} />
      ) : (
        <div
          class="flex h-full w-full items-center justify-center"
          style={{ background: 'linear-gradient(135deg, var(--saffron-deep), var(--maroon))' }}
        >
          <img
            src="./assets/icon.png"
            alt=""
            style={{ width: '38px', height: '38px', objectFit: 'contain', opacity: 0.85 }}
          />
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
      <div
        ref={card}
        data-testid="mini-card"
        class="flex flex-col overflow-hidden"
        style={{
          width: '340px',
          height: '120px',
          // No backdrop blur: the page behind the card is transparent, so it blurred nothing
          // and cost a filter pass at every repaint of the card.
          ...CARD,
        }}
      >
        <div
          data-testid="mini-drag"
          data-drag-region
          class="drag-region flex shrink-0 cursor-move items-center justify-center"
          style={{ height: '22px', background: STRIP_BACKGROUND }}
        >
          <GripHorizontal size={13} color={GRIP_COLOUR} />
        </div>
        <div class="no-drag flex min-h-0 flex-1 items-stretch" style={{ padding: '0 10px 10px', gap: '10px' }}>
          <MiniArt artUrl={record?.artUrl ?? ''} />
          <div class="flex min-w-0 flex-1 flex-col justify-between">
            <div>
              <div class="flex items-center" style={{ gap: '5px', marginBottom: '2px' }}>
                <PulseDot
                  class="mini-live-dot rounded-full"
                  low={0.35}
                  style={{ width: '5px', height: '5px', background: LIVE_RED, boxShadow: `0 0 5px ${LIVE_RED}` }}
                />
                {/* Where "Live" stands, the one word that says why there is no sound. */}
                <span
                  data-testid="mini-live-word"
                  data-notice={notice ?? undefined}
                  class={notice ? undefined : 'text-red-400'}
                  style={{
                    fontSize: '8px',
                    textTransform: 'uppercase',
                    letterSpacing: '0.14em',
                    fontWeight: 700,
                    color: notice ? NOTICE_AMBER : undefined,
                  }}
                >
                  {notice ? NOTICE_WORDS[notice] : 'Live'}
                </span>
              </div>
              <p
                data-testid="mini-title"
                class="truncate"
                style={{ fontSize: '12px', fontWeight: 600, color: TITLE_COLOUR, lineHeight: 1.3 }}
              >
                {title}
              </p>
              <p
                data-testid="mini-artist"
                class="truncate"
                style={{ fontSize: '10px', color: ARTIST_COLOUR, lineHeight: 1.3 }}
              >
                {artist}
              </p>
            </div>
            <div class="flex items-end" style={{ gap: '7px' }}>
              <button
                type="button"
                data-testid="mini-play"
                data-icon={icon}
                aria-label={icon === 'pause' ? 'Pause' : 'Play'}
                // Not `disabled`: that would take the keyboard's focus away during every start.
                aria-disabled={isLoading}
                class="flex shrink-0 cursor-pointer items-center justify-center rounded-full border-0 text-white"
                style={{
                  width: '30px',
                  height: '30px',
                  background: 'var(--saffron)',
                  boxShadow: isPlaying ? PLAYING_SHADOW : RESTING_SHADOW,
                  transition: 'box-shadow 0.3s ease',
                }}
                onClick={() => {
                  if (!mirror.getState().isLoading) mirror.getState().togglePlay();
                }}
              >
                {icon === 'loader' && <LoaderCircle size={13} class="mini-spin" />}
                {icon === 'pause' && <Pause size={13} />}
                {icon === 'play' && <Play size={13} style={{ marginLeft: '1px' }} />}
              </button>
              <div class="min-w-0 flex-1 self-end" style={{ height: '26px', paddingBottom: '1px' }}>
                <MiniVisualizer />
              </div>
              <div class="flex items-end" style={{ gap: '1px', paddingBottom: '1px' }}>
                <button
                  type="button"
                  title="Expand"
                  data-testid="mini-expand"
                  class="mini-expand cursor-pointer border-0 bg-transparent"
                  style={{ padding: '5px', borderRadius: '6px', lineHeight: 0 }}
                  onClick={leave}
                >
                  <Maximize2 size={14} />
                </button>
                <button
                  type="button"
                  title="Close"
                  data-testid="mini-close"
                  class="mini-close cursor-pointer border-0"
                  style={{ padding: '5px', borderRadius: '6px', lineHeight: 0, background: CLOSE_BACKGROUND }}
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
