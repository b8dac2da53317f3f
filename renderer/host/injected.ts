/**
 * The host's script in every window's top frame, added at document start before any of the
 * page's own scripts: the command and event channel, link handling and drag regions.
 */
import { installHost, type HostSettings } from './hostObject';
import { handleDragRegions } from './dragRegions';
import { handOverLinks } from './pageLinks';

// Written by the host around this script, in a block of its own (injected_script.cpp).
declare const hostSettings: HostSettings;

const host = installHost(window, hostSettings);
if (host) {
  handOverLinks(window, host);
  handleDragRegions(window, host);
}
