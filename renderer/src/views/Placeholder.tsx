// Stand-in views until the real main layout and mini player view exist: just enough to
// see the mirrored state and drive playback and the mini window.
import type { StoreApi } from 'zustand/vanilla';
import type { ElectronAPI } from '../bridge/types';
import type { PlayerState } from '../stores/playerStore';
import { useStore } from '../stores/useStore';

interface PlaceholderProps {
  player: StoreApi<PlayerState>;
  bridge: () => ElectronAPI | undefined;
}

function stateLabel(s: Pick<PlayerState, 'isPlaying' | 'isLoading' | 'isBuffering'>): string {
  if (s.isLoading || s.isBuffering) return 'loading';
  return s.isPlaying ? 'playing' : 'stopped';
}

function PlayerStrip({ player, children }: { player: StoreApi<PlayerState>; children?: preact.ComponentChildren }) {
  const title = useStore(player, (s) => String(s.nowPlaying?.title ?? 'Lumra FM'));
  const artist = useStore(player, (s) => String(s.nowPlaying?.artist ?? 'Velasondra - Memorial Radio Station'));
  const state = useStore(player, stateLabel);
  const isPlaying = useStore(player, (s) => s.isPlaying);
  const isLoading = useStore(player, (s) => s.isLoading);
  // Shown beside the state, not as it: every pause also leaves the connection-failure text
  // behind (the emptied source fails), so it does not by itself mean playback failed.
  const error = useStore(player, (s) => (s.isPlaying ? null : s.error));

  // Only the text block drags the window: the host starts a move on any press inside a
  // [data-drag-region] element, so the buttons must stay outside it to receive clicks.
  return (
    <div class="flex items-center gap-3 px-4 py-3" style={{ background: 'var(--bg-player)' }}>
      <button
        type="button"
        class="no-drag rounded px-3 py-1"
        style={{ background: 'var(--saffron)', color: '#fff' }}
        data-testid="play"
        disabled={isLoading}
        onClick={() => player.getState().togglePlay()}
      >
        {isPlaying ? 'Pause' : 'Play'}
      </button>
      <div data-drag-region class="drag-region flex min-w-0 flex-1 items-center gap-3 self-stretch">
        <div class="min-w-0 flex-1">
          <div data-testid="title" class="truncate" style={{ color: 'var(--text-heading)' }}>
            {title}
          </div>
          <div data-testid="artist" class="truncate text-sm" style={{ color: 'var(--text-secondary)' }}>
            {artist}
          </div>
        </div>
        <span data-testid="state" class="text-xs" style={{ color: 'var(--text-tertiary)' }}>
          {state}
        </span>
        {error && (
          <span data-testid="error" class="text-xs" style={{ color: 'var(--gold)' }}>
            {error}
          </span>
        )}
      </div>
      {children}
    </div>
  );
}

export function MainPlaceholder({ player, bridge }: PlaceholderProps) {
  return (
    <div class="grain-overlay flex h-full flex-col">
      <PlayerStrip player={player}>
        <button
          type="button"
          class="no-drag rounded px-3 py-1"
          style={{ border: '1px solid var(--border-accent)' }}
          data-testid="open-mini"
          onClick={() => {
            const api = bridge();
            if (api && typeof api.openMiniPlayer === 'function') api.openMiniPlayer().catch(() => undefined);
          }}
        >
          Mini Player
        </button>
      </PlayerStrip>
    </div>
  );
}

export function MiniPlaceholder({ player, bridge }: PlaceholderProps) {
  return (
    <PlayerStrip player={player}>
      <button
        type="button"
        class="no-drag rounded px-3 py-1"
        style={{ border: '1px solid var(--border-accent)' }}
        data-testid="close-mini"
        onClick={() => {
          const api = bridge();
          if (api && typeof api.closeMiniPlayer === 'function') api.closeMiniPlayer().catch(() => undefined);
        }}
      >
        Close
      </button>
    </PlayerStrip>
  );
}
