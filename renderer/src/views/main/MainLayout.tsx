import { useRef } from 'preact/hooks';
import { useStores } from '../../app/context';
import { useStore } from '../../stores/useStore';
import { SleepDialog } from '../sleep/SleepDialog';
import { ContentArea } from './ContentArea';
import { PlayerBar } from './PlayerBar';
import { Sidebar } from './Sidebar';
import { TitleBar } from './TitleBar';
import { useGrainTexture } from './useGrainTexture';

/** The main window's whole surface: title bar, sidebar and content, player bar. */
export function MainLayout() {
  const { ui } = useStores();
  const showSleepModal = useStore(ui, (s) => s.showSleepModal);
  const dark = useStore(ui, (s) => s.theme === 'dark');
  const root = useRef<HTMLDivElement>(null);
  useGrainTexture(root, dark);
  return (
    <div
      ref={root}
      data-testid="main-layout"
      class="grain-overlay flex h-full w-full flex-col overflow-hidden bg-[var(--bg-main)]"
    >
      <TitleBar />
      <div class="relative z-[1] flex min-h-0 flex-1">
        <Sidebar />
        <ContentArea />
      </div>
      <PlayerBar />
      {showSleepModal && <SleepDialog />}
    </div>
  );
}
