/**
 * Elements marked `data-drag-region` move the window (a press) and maximize or restore it (a
 * double click), as a title bar does; controls inside a drag strip (the title bar's buttons)
 * stay clickable.
 */
import type { LumraHost } from '../src/bridge/types';
import type { PageWindow } from './hostObject';

const interactive = 'button, a, input, select, textarea, [role="button"], [data-no-drag]';

export function handleDragRegions(win: PageWindow, host: Pick<LumraHost, 'invoke'>): void {
  const inDragRegion = (target: EventTarget | null) => {
    if (!(target instanceof win.Element)) return false;
    const region = target.closest('[data-drag-region]');
    if (region === null) return false;
    const control = target.closest(interactive);
    return control === null || !region.contains(control);
  };
  win.document.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || event.detail > 1 || !inDragRegion(event.target)) return;
    host.invoke('window.start_dragging').catch(() => {});
  });
  win.document.addEventListener('dblclick', (event) => {
    if (event.button !== 0 || !inDragRegion(event.target)) return;
    host.invoke('window.toggle_maximize').catch(() => {});
  });
}
