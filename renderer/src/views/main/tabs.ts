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

/** The view a tab id shows; anything unknown shows the home view. */
export function viewOf(tab: string): string {
  return TABS.some((t) => t.id === tab) ? tab : 'home';
}
