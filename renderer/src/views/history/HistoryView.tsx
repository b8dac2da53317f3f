import { RefreshCw } from 'lucide-preact';
import { useEffect } from 'preact/hooks';
import { useStores } from '../../app/context';
import { EMBEDS } from '../../config/builtins';
import { useStore } from '../../stores/useStore';
import { EmbeddedPage } from '../schedule/EmbeddedPage';
import { ViewHeader } from '../schedule/ViewHeader';
import { HistoryRow } from './HistoryRow';

export function HistoryView() {
  const { player } = useStores('main');
  const history = useStore(player, (s) => s.history);
  const refresh = () => void player.getState().fetchNowPlaying();

  // Each visit asks once for the latest list; the poll keeps it fresh while the view is open.
  useEffect(() => void player.getState().fetchNowPlaying(), [player]);

  return (
    <div data-testid="history-view" class="flex h-full flex-col p-6">
      <ViewHeader
        title="Play History"
        subtitle="Recently played tracks on Lumra FM"
        action={{ label: 'Refresh', icon: <RefreshCw size={12} />, testId: 'refresh-history', onClick: refresh }}
      />
      {history.length > 0 ? (
        <ol data-testid="history-list" class="scrollbar-hide flex min-h-0 flex-1 flex-col gap-1 overflow-y-auto">
          {history.map((track, i) => (
            <HistoryRow key={i} track={track} number={i + 1} />
          ))}
        </ol>
      ) : (
        <EmbeddedPage src={EMBEDS.history} title="Play History" />
      )}
    </div>
  );
}
