import { useStores } from '../../app/context';
import { useStore } from '../../stores/useStore';
import { HistoryView } from '../history/HistoryView';
import { HomeView } from '../home/HomeView';
import { ScheduleView } from '../schedule/ScheduleView';
import { SettingsView } from '../settings/SettingsView';
import { tabId, TAB_PANEL_ID, viewOf } from './tabs';

const VIEWS = { home: HomeView, schedule: ScheduleView, history: HistoryView, settings: SettingsView } as const;

/** Only the active tab's view exists; the key makes a switch build it anew from scratch. */
export function ContentArea() {
  const { ui } = useStores();
  const view = useStore(ui, (s) => viewOf(s.activeTab)) as keyof typeof VIEWS;
  const View = VIEWS[view];
  return (
    <main data-testid="content" class="scrollbar-hide min-w-0 flex-1 overflow-y-auto overflow-x-hidden">
      <div id={TAB_PANEL_ID} role="tabpanel" aria-labelledby={tabId(view)} class="h-full">
        <View key={view} />
      </div>
    </main>
  );
}
