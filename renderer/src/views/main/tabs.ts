import { Calendar, History, Radio, Settings, type LucideIcon } from 'lucide-preact';

export interface Tab {
  id: string;
  label: string;
  icon: LucideIcon;
}

export const TABS: readonly Tab[] = [
  { id: 'home', label: 'Now Playing', icon: Radio },
  { id: 'schedule', label: 'Schedule', icon: Calendar },
  { id: 'history', label: 'History', icon: History },
  { id: 'settings', label: 'Settings', icon: Settings },
];

/** The element that shows the chosen tab's view, which every tab controls. */
export const TAB_PANEL_ID = 'tab-panel';

/** Element id of a tab, which names the panel while that tab is chosen. */
export function tabId(tab: string): string {
  return `tab-${tab}`;
}

/** The view a tab id shows; anything unknown shows the home view. */
export function viewOf(tab: string): string {
  return TABS.some((t) => t.id === tab) ? tab : 'home';
}
